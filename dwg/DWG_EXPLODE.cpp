/*
** Explode of drawing-model entities and the primitive converter of external kinds (see DWG_EXPLODE.h).
**
** "Copy" below is CloneDrawingEntity into the target parent followed by the undo record of an added
** entity; "transform" is ApplyTranslations of the stack of enclosing inserts.
*/
#include "dwg/DWG_EXPLODE.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "dwg/DWG_LINETYPE.h"
#include "dwg/DWG_MAIN.h"
#include "dwg/DWG_UNDO.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_MATRIX.h"
#include "platform/win/WinString.h"
#include "rpt/RPT_MAIN.h"

#include <cmath>
#include <memory>

namespace {

constexpr const char *kSource = "dwg/DWG_EXPLODE";
// Transformed circle axes this close (relative) stay a circle.
constexpr double kCircleAxisTolerance = 1.0 / 10000.0;
// Points per turn of an arc segment's outline.
constexpr double kSegmentPointsPerTurn = 128.0;
// Width of a character as a share of the text height in a text primitive's box.
constexpr double kCharacterWidthShare = 0.9;

int16_t KindOf(const void *record) { return RecordHeader(record)->StructID; }

// Clones the entity into parent and records the clone as added. The result is null when the clone
// fails, and each caller has to test it before moving any geometry.
DwgEntity *CopyAsAdded(DwgEntityDrawing *drawing, DwgEntity *parent, DwgEntity *entity) {
  DwgEntity *copy = CloneDrawingEntity(drawing, parent, entity, 0);
  if (copy) SaveEntityForUndo(copy, DWGUNDO_Added);
  return copy;
}

// A new entity of the parent with the source's attributes, recorded as added.
template <typename T>
T *NewLike(T *(*make)(DwgEntity *), DwgEntity *parent, DwgEntity *source) {
  // Serves where the result is of another type than the source, such as an ellipse from a circle
  // or lines and arcs from a polyline, so a clone won't do. The geometry is left to the caller.
  // Both drawings are handed to the attribute copy because source and target may lie in different
  // ones.
  T *made = make(parent);
  if (!made) return nullptr;
  CopyDwgEntityAttribs(parent->Drawing, &made->Attribs, source->Drawing, DwgEntityAttribsOf(source));
  SaveEntityForUndo(&made->Entity, DWGUNDO_Added);
  return made;
}

sPoint Moved(const DwgTranslationStack *stack, sPoint p) {
  ApplyTranslations(stack, &p);
  return p;
}

// Each negative X or Y scale flips the handedness once, so two flips cancel. One insert with
// ScaleX -1 mirrors; the same insert nested in another one with ScaleX -1 gives 2 negatives and
// does not.
bool Mirrors(const DwgTranslationStack *stack) {
  int32_t negatives = 0;
  for (uint32_t i = 0; i < stack->Count; ++i)
    negatives += (stack->Entries[i].ScaleX < 0.0) + (stack->Entries[i].ScaleY < 0.0);
  return negatives % 2 == 1;
}

// The arc through the transformed start, middle and end points; a degenerate image keeps the copy's
// own geometry with its centre moved.
void MoveArc(const DwgTranslationStack *stack, DwgEntityArc *arc, sPoint start, sPoint middle, sPoint end) {
  start = Moved(stack, start);
  middle = Moved(stack, middle);
  end = Moved(stack, end);
  if (!SetDwgArcFromThreePoints(arc, &start, &middle, &end)) arc->Center = Moved(stack, arc->Center);
}

// Follows the centre and two points on the circle, a quarter turn apart, through the stack. The
// two transformed distances then decide whether the result is still a circle.
void ExplodeCircle(const DwgTranslationStack *stack, DwgEntity *parent, DwgEntityCircle *circle) {
  sPoint centre = circle->Center, east, north;
  VectorEnd(&centre, circle->Radius, 0.0, &east);
  VectorEnd(&centre, circle->Radius, GEN_HALF_PI, &north);
  // The axis points are taken from the untransformed centre above, so the centre may move only
  // after both exist.
  centre = Moved(stack, centre);
  east = Moved(stack, east);
  north = Moved(stack, north);
  const double d1 = Distance2D(&centre, &east), d2 = Distance2D(&centre, &north);
  // With radius 2 and scales 3 and 1 the distances are 6 and 2: the difference 4 exceeds 2 /
  // 10000, so an ellipse with ratio 1/3 is made. The comparison includes equality so that a circle
  // of radius 0, where both sides are 0, stays a circle and never reaches the division below.
  if (std::fabs(d1 - d2) <= std::fmin(d1, d2) * kCircleAxisTolerance) {
    auto *copy = reinterpret_cast<DwgEntityCircle *>(CopyAsAdded(nullptr, parent, &circle->Entity));
    if (!copy) return;
    copy->Center = centre;
    copy->Radius = d1;
    return;
  }
  DwgEntityEllipse *ellipse = NewLike(NewDwgEllipse, parent, &circle->Entity);
  if (!ellipse) return;
  ellipse->Center = centre;
  // The major axis is the longer one, so the ratio stays within (0, 1] as ellipses require.
  ellipse->MajorAxisEndPt = d1 >= d2 ? east : north;
  ellipse->MinorToMajorAxisRatio = d1 >= d2 ? d2 / d1 : d1 / d2;
}

// Straight segments are made when the loop reaches their end vertex, from the bulge of the
// previous vertex; arcs are made at their start vertex. A bulge belongs to the segment that leaves
// its vertex.
void ExplodeTopLevelPolyline(DwgEntity *parent, DwgEntityPLine *polyline, const DwgTranslationStack *stack) {
  sPLineVertex *first = polyline->PLine.GetFirstVertex();
  sPLineVertex *previous = nullptr;
  auto line = [&](const sPoint &from, const sPoint &to) {
    if (DwgEntityLine *l = NewLike(NewDwgLine, parent, &polyline->Entity)) {
      l->StartPt = Moved(stack, from);
      l->EndPt = Moved(stack, to);
    }
  };
  for (sPLineVertex *v = first; v; previous = v, v = v->NextVertex()) {
    if (previous && previous->Bulge == 0.0) line(previous->Point, v->Point);
    // The last vertex of a closed polyline leads back to the first, so a closing arc is made
    // inside the loop. An open polyline has no segment after its last vertex, and its bulge is
    // ignored.
    sPLineVertex *end = v->NextVertex() ? v->NextVertex() : (polyline->PLine.Closed ? first : nullptr);
    // The end == v test covers a closed polyline of one vertex, which has no segment. A continue
    // still runs the loop's step, so previous stays right for the next vertex.
    if (v->Bulge == 0.0 || !end || end == v) continue;
    DwgEntityArc *arc = NewLike(NewDwgArc, parent, &polyline->Entity);
    if (!arc) continue;
    // The arc is computed in the polyline's own coordinates and only then moved by three of its
    // points. Transforming the two vertices first and reusing the bulge would bend the arc to the
    // wrong side under a mirroring stack.
    CalcPLineBulgeArc(&v->Point, &end->Point, v->Bulge, &arc->Center, &arc->Radius, &arc->StartAngle,
                      &arc->EndAngle, 1, nullptr);
    sPoint s, m, e;
    DwgArcPoints(arc, &s, &m, &e);
    MoveArc(stack, arc, s, m, e);
  }
  sPLineVertex *last = polyline->PLine.GetLastVertex();
  if (polyline->PLine.Closed && last && last != first && last->Bulge == 0.0) line(last->Point, first->Point);
}

// The matrix of the stacked insert transforms, outermost applied last.
void StackMatrix(const DwgTranslationStack *stack, sMatrix *matrix) {
  MatrixInit(matrix);
  // The entries are taken from the outermost on, the reverse of the walk in ApplyTranslations, and
  // within an entry from insert point to origin. The call made last acts on a point first: the
  // block origin is taken off, then come scale, rotation and the shift to the insert point.
  // Changing the order of these calls would part external entities from the points moved by
  // ApplyTranslations.
  for (uint32_t i = 0; i < stack->Count; ++i) {
    const DwgTranslation &t = stack->Entries[i];
    MatrixTranslatePt(matrix, &t.InsertPoint);
    MatrixXYRotateAboutRad(matrix, t.Rotation, 0.0, 0.0, 0.0);
    MatrixScale(matrix, t.ScaleX, t.ScaleY, t.ScaleZ);
    MatrixTranslate(matrix, -t.Origin.x, -t.Origin.y, -t.Origin.z);
  }
}

// Handles one entity by its struct id. The simple kinds follow one pattern: copy, read the
// defining points from the copy while it still has its block coordinates, then move those points
// through the stack. Table records and kinds without a case that are not external entities make
// nothing.
void ExplodeOne(DwgTranslationStack *stack, int32_t depth, DwgEntityDrawing *drawing, DwgEntity *parent,
                DwgEntity *entity, bool topLevel) {
  if (IsDwgTableRecord(entity)) return;
  switch (KindOf(entity)) {
    case STRUCTID_DwgEntityBlockInsert: {
      auto *insert = reinterpret_cast<DwgEntityBlockInsert *>(entity);
      // A zero scale would collapse the block's contents onto a line or a point, so such an insert
      // makes nothing, like one without a block.
      if (!insert->Block || insert->ScaleX == 0.0 || insert->ScaleY == 0.0) return;
      // Entries has a fixed size, so this test must come before the push. Together with the depth
      // count it also ends the recursion of a block that inserts itself.
      if (stack->Count >= uint32_t(kDwgTranslationStackEntries)) return;
      // The entry stays on the stack just while the block's entities are exploded, and the
      // decrement after the call takes it off again. No return may be put between the two, or
      // later siblings would be moved by this insert as well.
      stack->Entries[stack->Count++] = {insert->Block->OriginPoint, insert->InsertPoint, insert->ScaleX,
                                        insert->ScaleY, 1.0, insert->RotationAngleXY};
      ExplodeDwgEntityList(stack, depth - 1, drawing, parent, static_cast<DwgEntity *>(insert->Block->Entities.Head),
                           1, 0);
      --stack->Count;
      return;
    }
    case STRUCTID_DwgEntityCircle:
      ExplodeCircle(stack, parent, reinterpret_cast<DwgEntityCircle *>(entity));
      return;
    case STRUCTID_DwgEntityArc: {
      auto *copy = reinterpret_cast<DwgEntityArc *>(CopyAsAdded(drawing, parent, entity));
      if (!copy) return;
      sPoint s, m, e;
      DwgArcPoints(copy, &s, &m, &e);
      MoveArc(stack, copy, s, m, e);
      return;
    }
    case STRUCTID_DwgEntityPoint:
      if (auto *copy = reinterpret_cast<DwgEntityPoint *>(CopyAsAdded(drawing, parent, entity)))
        copy->Center = Moved(stack, copy->Center);
      return;
    case STRUCTID_DwgEntityLine:
      if (auto *copy = reinterpret_cast<DwgEntityLine *>(CopyAsAdded(drawing, parent, entity))) {
        copy->StartPt = Moved(stack, copy->StartPt);
        copy->EndPt = Moved(stack, copy->EndPt);
      }
      return;
    case STRUCTID_DwgEntityPLine: {
      if (topLevel) {
        ExplodeTopLevelPolyline(parent, reinterpret_cast<DwgEntityPLine *>(entity), stack);
        return;
      }
      auto *copy = reinterpret_cast<DwgEntityPLine *>(CopyAsAdded(drawing, parent, entity));
      if (!copy) return;
      // One answer holds for the entire polyline because the stack does not change while its
      // vertices are moved.
      const bool mirrored = Mirrors(stack);
      for (sPLineVertex *v = copy->PLine.GetFirstVertex(); v; v = v->NextVertex()) {
        v->Point = Moved(stack, v->Point);
        if (mirrored) v->Bulge = -v->Bulge;
      }
      // The extents depend on the points and the bulges, so they are recomputed after the last
      // vertex has moved.
      CalcDwgPLineExtents(copy);
      return;
    }
    case STRUCTID_DwgEntityText: {
      auto *copy = reinterpret_cast<DwgEntityText *>(CopyAsAdded(drawing, parent, entity));
      if (!copy) return;
      sPoint up;
      // The point one text height above the insert point carries both size and direction through
      // the stack. It needs the old insert point, height and angle, so it is computed before any
      // of them changes.
      VectorEnd(&copy->InsertPoint, copy->Height, copy->Angle + GEN_HALF_PI, &up);
      copy->InsertPoint = Moved(stack, copy->InsertPoint);
      copy->JustificationPoint = Moved(stack, copy->JustificationPoint);
      up = Moved(stack, up);
      // With height 2, angle 0 and a uniform scale of 3 the up point lands 6 above the insert
      // point: the height becomes 6 and the angle a quarter turn less a quarter turn, 0. A ScaleX
      // of -1 leaves the up direction as it is, so unrotated text keeps its angle.
      copy->Height = Distance2D(&copy->InsertPoint, &up);
      copy->Angle = modAngle(std::atan2(up.y - copy->InsertPoint.y, up.x - copy->InsertPoint.x) - GEN_HALF_PI);
      return;
    }
    case STRUCTID_DwgEntityEllipse: {
      auto *copy = reinterpret_cast<DwgEntityEllipse *>(CopyAsAdded(drawing, parent, entity));
      if (!copy) return;
      const double a = Distance2D(&copy->Center, &copy->MajorAxisEndPt);
      if (a == 0.0) return;
      sPoint minor;
      // The end of the minor axis is not stored, so it is built from the centre, the major axis
      // and the ratio. That has to happen before the centre and the major end move.
      VectorEnd(&copy->Center, a * copy->MinorToMajorAxisRatio,
                std::atan2(copy->MajorAxisEndPt.y - copy->Center.y, copy->MajorAxisEndPt.x - copy->Center.x) +
                    GEN_HALF_PI,
                &minor);
      copy->Center = Moved(stack, copy->Center);
      copy->MajorAxisEndPt = Moved(stack, copy->MajorAxisEndPt);
      minor = Moved(stack, minor);
      const double major = Distance2D(&copy->Center, &copy->MajorAxisEndPt);
      // The ratio is measured again from the moved points. Major 4 with ratio 0.5 has its minor
      // end at distance 2; if only the major direction is scaled by 2, the lengths are 8 and 2 and
      // the ratio becomes 0.25.
      if (major > 0.0) copy->MinorToMajorAxisRatio = Distance2D(&copy->Center, &minor) / major;
      return;
    }
    default: {
      if (!IsDwgExternalEntity(entity)) return;  // proxies, hatches
      DwgExternalEntityFunctions *kind = FindExternalFuncFromEntity(entity);
      if (!kind || !kind->Explode) return;
      auto *external = reinterpret_cast<DwgExternalEntity *>(entity);
      // At top level the kind draws itself and each primitive comes back through the callback as
      // an entity of its own. Inside a block the entity keeps its kind and is copied instead.
      if (topLevel) {
        kind->Explode(external, 0, parent, ExplodeExternalPrimitiveCallback);
        return;
      }
      // Left alone the copy would land at block coordinates: it follows the inserts through its kind.
      auto *copy = reinterpret_cast<DwgExternalEntity *>(CopyAsAdded(drawing, parent, entity));
      if (copy && copy->MelbrinCadEntity && kind->Transform) {
        auto matrix = std::make_unique<sMatrix>();
        StackMatrix(stack, matrix.get());
        kind->Transform(copy->MelbrinCadEntity, matrix.get());
        MatrixFinish(matrix.get());
      }
      return;
    }
  }
}

// Makes the geometry alone; ExplodeExternalPrimitive adds the undo record and
// ApplyPrimitiveAttributes the rest. Null means that the kind is not converted, the input is empty
// or the entity could not be made.
DwgEntity *MakePrimitiveEntity(DoFuncData *c, DwgEntity *parent) {
  switch (c->Kind) {
    case DOFUNC_Arc: {
      DwgEntityArc *arc = NewDwgArc(parent);
      if (!arc) return nullptr;
      arc->Center = c->ArcCentre;
      arc->Radius = c->ArcRadius;
      arc->StartAngle = c->ArcStartAngle;
      arc->EndAngle = c->ArcEndAngle;
      return &arc->Entity;
    }
    case DOFUNC_ArcSegment: {
      DwgEntityPLine *p = NewDwgPLine(parent);
      if (!p) return nullptr;
      p->PLine.Closed = 1;
      const double sweep = ClockWiseAngleBetween(c->SegmentStartAngle, c->SegmentEndAngle);
      // The cast cuts the fraction off, and n + 1 equal steps are then made, so the last point
      // falls on the end angle. A sweep of 1 radian gives 128 / 6.283 = 20.37, hence n = 20, a
      // step of 1/21 and 22 points for k from 0 to 21. A tiny sweep gives n = 0 and still has both
      // its ends.
      const int32_t n = int32_t(sweep * kSegmentPointsPerTurn / GEN_TWO_PI);
      const double step = sweep / (n + 1);
      p->PLine.Add(&c->SegmentCorner1, 0.0, 0, 0, nullptr);
      for (int32_t k = 0; k <= n + 1; ++k) {
        sPoint on;
        VectorEnd(&c->SegmentCentre, c->SegmentRadius, c->SegmentStartAngle + k * step, &on);
        p->PLine.Add(&on, 0.0, 0, 0, nullptr);
      }
      p->PLine.Add(&c->SegmentCorner1, 0.0, 0, 0, nullptr);
      return &p->Entity;
    }
    case DOFUNC_Circle: {
      DwgEntityCircle *circle = NewDwgCircle(parent);
      if (!circle) return nullptr;
      circle->Center = c->CircleCentre;
      circle->Radius = c->CircleRadius;
      return &circle->Entity;
    }
    case DOFUNC_Text: {
      // The empty text is turned away before NewDwgText, so no empty entity is left in the parent.
      // It also keeps the character count in the width factor's divisor above 0.
      if (!c->Text || !c->Text[0]) return nullptr;
      DwgEntityText *text = NewDwgText(parent);
      if (!text) return nullptr;
      CopyTosChar(kSource, __LINE__, &text->Text, c->Text);
      text->InsertPoint = c->TextPosition;
      text->Angle = c->TextRotation;
      text->Height = c->TextHeight;
      // The factor is the wanted width over the nominal width of the characters. Four characters
      // of height 10 are nominally 4 * 10 * 0.9 = 36 wide, so a TextWidth of 18 gives 0.5. Without
      // a width or a height the factor stays as NewDwgText set it.
      if (c->TextWidth != 0.0 && c->TextHeight != 0.0)
        text->WidthFactor = c->TextWidth / (double(WStrLen(c->Text)) * c->TextHeight * kCharacterWidthShare);
      return &text->Entity;
    }
    case DOFUNC_Polyline: {
      // A polyline without vertices is refused before the entity is created, so the parent never
      // receives an empty one from here.
      if (!c->Polyline || !c->Polyline->GetFirstVertex()) return nullptr;
      DwgEntityPLine *p = NewDwgPLine(parent);
      if (!p) return nullptr;
      p->PLine.Closed = c->Closed ? 1 : 0;
      for (sPLineVertex *v = c->Polyline->GetFirstVertex(); v; v = v->NextVertex())
        p->PLine.Add(&v->Point, 0.0, 0, 0, nullptr);
      return &p->Entity;
    }
    default:
      return nullptr;
  }
}

void ApplyPrimitiveAttributes(DoFuncData *c, DwgEntity *made, int32_t createLayers) {
  DwgEntityAttribs *a = DwgEntityAttribsOf(made);
  DwgEntityDrawing *drawing = made->Drawing;
  const EntityAttribDetails *details = c->Attributes;
  if (!a || !drawing) return;
  if (details) {
    a->RGB = uint32_t(details->Colour);
    // Explicit is the starting value and the flags then override it. Flags 34, which is 2 + 32,
    // set both colour and line type to by-layer; where both bits of a pair are set, the by-layer
    // test comes later and wins.
    a->ColourMode = a->LineTypeMode = DWGMODE_Explicit;
    const uint16_t flags = details->AttribFlags;
    if (flags & 1) a->ColourMode = DWGMODE_ByBlock;
    if (flags & 2) a->ColourMode = DWGMODE_ByLayer;
    if (flags & 16) a->LineTypeMode = DWGMODE_ByBlock;
    if (flags & 32) a->LineTypeMode = DWGMODE_ByLayer;
    if (flags & 64) a->LineWeightMode = DWGMODE_ByBlock;
    if (flags & 128) a->LineWeightMode = DWGMODE_ByLayer;
  }

  char16_t layerName[kDoFuncLayerNameChars] = {};
  // The context's own callback has precedence over the name derived from the engine record. With
  // neither, the name stays empty and the layer of the new entity is not touched.
  if (c->LayerName)
    c->LayerName(c, layerName, kDoFuncLayerNameChars);
  else if (c->EngineRecord)
    GetLayerName(nullptr, reinterpret_cast<PathHeader *>(c->EngineRecord), nullptr, nullptr, c->Attributes, layerName);
  // The name is used as a terminated string from here on, so the last element is closed whatever
  // the call above wrote.
  layerName[kDoFuncLayerNameChars - 1] = 0;
  if (layerName[0]) {
    DwgLayer *layer = FindDwgLayer(drawing, layerName);
    // A missing layer is made only on request. Without createLayers, or when none can be made, the
    // entity keeps the layer it has.
    if (!layer && createLayers && (layer = NewDwgLayer(drawing)))
      CopyTosChar(kSource, __LINE__, &layer->LayerName, layerName);
    if (layer) a->Layer = layer;
  }

  if (details && details->LineType) {
    char16_t name[kLineTypeNameChars] = {};
    GetLineTypeDescription(details->LineType, name, kLineTypeNameChars);
    // The line type is looked up by name in the target drawing, since the entity must refer to a
    // record of its own drawing. If none is found, the present one stays.
    if (DwgLineType *lineType = GetStandardDwgLineType(drawing, name)) a->LineType = lineType;
  }
  const DwgEntityAttribs *drawn = c->CurrentEntity ? DwgEntityAttribsOf(c->CurrentEntity) : nullptr;
  double scale = drawn ? drawn->LineTypeScale : 1.0;
  // The scale in the details counts in thousandths and multiplies that of the entity being drawn:
  // 2.0 with a value of 500 gives 1.0. Zero and negative values leave the scale alone.
  if (details && details->LineTypeScale > 0) scale *= details->LineTypeScale / 1000.0;
  a->LineTypeScale = float(scale);

  if (c->Attributes) {
    EntityAttribDetails *d = c->Attributes;
    // The entry found is stored in the context's own attributes, so later primitives that share
    // them skip the search. That is why this part uses the non-const pointer instead of details.
    if (!d->LineWeightEntry) d->LineWeightEntry = FindMatchingLineWeight(c->DrawingSettings, uint32_t(d->LineWeight));
    if (d->LineWeightEntry) a->LineWeight = uint16_t(d->LineWeightEntry->Weight);
  }
}

}  // namespace

int32_t ApplyTranslations(const DwgTranslationStack *stack, sPoint *point) {
  if (!stack || !point) return 1;
  const uint32_t count = stack->Count < uint32_t(kDwgTranslationStackEntries) ? stack->Count
                                                                              : uint32_t(kDwgTranslationStackEntries);
  // The insert pushed last is the innermost and acts first. Take block origins at 0: an inner
  // insert at (10, 0) with scale 1 and an outer one at (0, 5) with scale 2 take (1, 0) to (11, 0)
  // and then to (22, 5); the other order would give (12, 5). Counting with i-- > 0 lets the
  // unsigned index end at 0 and skips an empty stack.
  for (uint32_t i = count; i-- > 0;) {
    const DwgTranslation &t = stack->Entries[i];
    TranslatePoint(point, &t.Origin, &t.InsertPoint, t.ScaleX, t.ScaleY, 1.0, t.Rotation);
  }
  return 1;
}

int32_t ExplodeDwgEntityList(DwgTranslationStack *stack, int32_t depth, DwgEntityDrawing *drawing, DwgEntity *parent,
                             DwgEntity *entity, int32_t wholeList, int32_t topLevel) {
  // An insert passes on depth - 1, so with depth 1 the entities at this level are exploded but the
  // contents of an insert among them are not.
  if (depth <= 0 || !entity || !stack || !parent) return 1;
  // The next record is read after ExplodeOne returns, so the source entity must still be in its
  // list by then. Nothing in the explode itself removes it.
  for (DwgEntity *e = entity; e; e = wholeList ? NextRecord(e) : nullptr)
    ExplodeOne(stack, depth, drawing, parent, e, topLevel != 0);
  return 1;
}

int32_t ExplodeDwgEntityIntoDrawing(DwgEntity *parent, DwgEntity *entity, int32_t removeSource) {
  if (!parent || !entity) return 1;
  auto stack = std::make_unique<DwgTranslationStack>();
  // The stack starts empty, so a plain top-level entity keeps its place, and one stack serves the
  // whole recursion.
  ExplodeDwgEntityList(stack.get(), kDwgExplodeDepth, nullptr, parent, entity, 0, 1);
  // The explode reads the source and the contents of its block, so the source is given up only
  // after that is done.
  if (removeSource) SaveEntityForUndo(entity, DWGUNDO_Deleted);
  return 1;
}

int32_t WalkPathReports(DoFuncData *context) {
  if (!context) return -1;
  // The report processor lies above the drawing model: reached through its slot, absent when gone.
  using Walk = int32_t (*)(DoFuncData *);
  GlobalVariables *gv = gGlobals;
  // The slot is read only while the module is there; otherwise walk stays null and the status
  // tells that the service is absent.
  auto walk = gv && !gv->RPTGone ? reinterpret_cast<Walk>(GVSlot(gv, SLOT_ProcessReports)) : nullptr;
  const int32_t status = walk ? walk(context) : kServiceAbsent;
  // The vertex lists belong to the context and are dropped whether or not a walk took place. The
  // status is taken first because the walk still uses them.
  DropsPLineVertexList(&context->FirstLine);
  DropsPLineVertexList(&context->SecondLine);
  for (sPLine &line : context->OutlineCache) DropsPLineVertexList(&line);
  return status;
}

int32_t ExpandDwgPathIntoDwgDrawing(PathHeader *path, uint32_t mode, uint32_t option, DwgEntity *parent) {
  if (!path) return 1;
  auto context = std::make_unique<DoFuncData>();
  context->Callback = ExplodeExternalPrimitiveCallback;
  context->CurrentObject = path;
  context->EngineRecord = reinterpret_cast<MelbrinCadEntity *>(path);
  // ExplodeExternalPrimitive looks for the target parent in this field. With a null parent the
  // walk still runs, but no primitive becomes an entity.
  context->SecondCallbackData = parent;
  context->ExplodeMode = 1;
  context->Mode = mode;
  context->Option = option;
  return WalkPathReports(context.get());
}

DwgEntity *ExplodeExternalPrimitive(DoFuncData *context, int32_t createLayers, int32_t saveUndo) {
  if (!context) return nullptr;
  auto *parent = static_cast<DwgEntity *>(context->SecondCallbackData);
  // Construction geometry is held back only when settings are present and say not to plot it;
  // without settings it is converted.
  const bool hiddenConstruction = context->ConstructionGeometry && context->DrawingSettings &&
                                  !context->DrawingSettings->PlotConstructionLines;
  DwgEntity *made = (parent && !hiddenConstruction) ? MakePrimitiveEntity(context, parent) : nullptr;
  // The kind is cleared on failure too, so a primitive is used up by one call: a second call on
  // the same context finds no kind to convert and returns null.
  context->Kind = DOFUNC_None;
  if (!made) return nullptr;
  if (saveUndo) SaveEntityForUndo(made, DWGUNDO_Added);
  ApplyPrimitiveAttributes(context, made, createLayers);
  return made;
}

int32_t ExplodeExternalPrimitiveCallback(DoFuncData *context) {
  // The result is dropped on purpose: a primitive that makes no entity, such as an empty text,
  // must not look like a failure to the walk, so the answer is 1 either way.
  ExplodeExternalPrimitive(context, 1, 1);
  return 1;
}
