/*
** Plan extents of the drawing model (see DWG_DWGENTS.h): of a block, a view, one polyline and any entity
** list, external entities through their kind's DrawExtents walk; and the arc geometry shared by explode
** and the transforms.
**
** Surprising on purpose:
**   - An ellipse whose parameters are equal or a whole turn apart is full: files from other programs
**     store a full ellipse as 0 and 2 pi, and the DXF writer reads it the same way.
**   - Texts add something only when the host measures them (CalcTextLocalExtents); without a host that
**     does, fonts have no valid metrics and texts add nothing.
*/
#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_MAIN.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_PLANE.h"
#include "platform/win/WinString.h"

#include <cmath>

namespace {

// An empty box is inverted, minimum above maximum, so the first point added replaces all four
// limits. CalcDwgEntityListExtents relies on the same inversion to tell that nothing was added.
constexpr double kEmptyMin = 1e39;
constexpr double kEmptyMax = -1e39;
// An ellipse is sampled every 4 degrees when full, in at most 90 steps otherwise.
constexpr int32_t kEllipseSamples = 90;
// 4 degrees in radians. Ninety of these steps make one turn, so the two constants have to change
// together.
constexpr double kEllipseStep = 0.06981317007977318;
// Parameters this close to a whole number of turns apart (relative to a turn) make a full ellipse.
constexpr double kFullTurnTolerance = 1e-9;

// Holds pointers to four limits owned by the caller and writes straight through them, which is why
// the methods can be const. None of the pointers may be null.
struct Box {
  double *minX, *minY, *maxX, *maxY;
  // The tests are independent rather than else-if because the first point in an empty box must set
  // both the minimum and the maximum.
  void Add(double x, double y) const {
    if (x < *minX) *minX = x;
    if (y < *minY) *minY = y;
    if (x > *maxX) *maxX = x;
    if (y > *maxY) *maxY = y;
  }
  void Add(const sPoint &p) const { Add(p.x, p.y); }
  void Empty() const {
    *minX = *minY = kEmptyMin;
    *maxX = *maxY = kEmptyMax;
  }
};

// Works on the distance to the nearest whole number of turns, so the sign and the number of turns
// don't matter. 0 and 2 pi give 1 turn and a distance of 0, hence full; 0 and pi give 0.5 and stay
// an arc.
bool FullEllipse(double start, double end) {
  const double turns = (end - start) / GEN_TWO_PI;
  return std::fabs(turns - std::round(turns)) <= kFullTurnTolerance;
}

void AddEllipseExtents(const DwgEntityEllipse *e, const Box &box) {
  const double a = Distance2D(&e->Center, &e->MajorAxisEndPt);
  // Without a major axis there is no direction to rotate by, so the ellipse counts as its centre
  // point.
  if (a == 0.0) {
    box.Add(e->Center);
    return;
  }
  // MajorAxisEndPt is treated as a position in the drawing, not as an offset from the centre: both
  // the length and the rotation are measured from Center.
  const double b = a * e->MinorToMajorAxisRatio;
  const double rotation = std::atan2(e->MajorAxisEndPt.y - e->Center.y, e->MajorAxisEndPt.x - e->Center.x);
  // The parameter t is applied on an unrotated ellipse and the point is then turned about the
  // centre. On a flattened ellipse t is not the polar angle of the point.
  auto sample = [&](double t) {
    sPoint p{e->Center.x + a * std::cos(t), e->Center.y + b * std::sin(t), e->Center.z};
    RotatePoint(&p, &e->Center, rotation);
    box.Add(p);
  };
  if (FullEllipse(e->StartAngle, e->EndAngle)) {
    // Stops before k = 90, which would repeat the first point. The samples lie on the curve, so an
    // extreme halfway between two of them is missed by about 0.06 percent of the half width.
    for (int32_t k = 0; k < kEllipseSamples; ++k) sample(e->StartAngle + k * kEllipseStep);
    return;
  }
  const double sweep = ClockWiseAngleBetween(e->StartAngle, e->EndAngle);
  // The added 1 keeps n above zero for a tiny sweep, so the division below is valid. A quarter
  // turn gives 22.5, cut to 22, so 23 steps; the loop then runs to k = n to include the end point.
  const int32_t n = 1 + int32_t(sweep * kEllipseSamples / GEN_TWO_PI);
  const double step = sweep / n;
  for (int32_t k = 0; k <= n; ++k) sample(e->StartAngle + k * step);
}

// Measures the block in its own coordinates, then places the corners of that box in the drawing.
// The result encloses the insert but may be loose: a circle of radius 1 inserted at 45 degrees
// reaches 1.41 from its centre instead of 1.
void AddInsertExtents(DwgEntityBlockInsert *insert, int32_t depth, const Box &box) {
  if (!insert->Block || insert->ScaleX == 0.0 || insert->ScaleY == 0.0 || insert->ScaleZ == 0.0) return;
  double inner[4];
  // Passing depth - 1 ends the recursion for blocks that contain themselves, because a list
  // measured at depth 0 yields nothing. An empty result must be dropped here, since its limits
  // come back as zeros and would add a false point.
  if (!CalcDwgEntityListExtents(static_cast<DwgEntity *>(insert->Block->Entities.Head), depth - 1, &inner[0],
                                &inner[1], &inner[2], &inner[3]))
    return;
  // All four corners are needed: after a rotation or a negative scale any of them can become the
  // extreme one.
  const sPoint corners[4] = {{inner[0], inner[1], 0.0},
                             {inner[2], inner[3], 0.0},
                             {inner[0], inner[3], 0.0},
                             {inner[2], inner[1], 0.0}};
  for (sPoint p : corners) {
    TranslatePoint(&p, &insert->Block->OriginPoint, &insert->InsertPoint, insert->ScaleX, insert->ScaleY,
                   insert->ScaleZ, insert->RotationAngleXY);
    box.Add(p);
  }
}

// Widens the box by one entity. StructID decides the cast, so each case must match the record's
// real type; kinds that are neither listed nor external add nothing.
void AddEntityExtents(DwgEntity *entity, int32_t depth, const Box &box) {
  switch (RecordHeader(entity)->StructID) {
    case STRUCTID_DwgEntityBlockInsert:
      AddInsertExtents(reinterpret_cast<DwgEntityBlockInsert *>(entity), depth, box);
      break;
    case STRUCTID_DwgEntityCircle: {
      auto *c = reinterpret_cast<DwgEntityCircle *>(entity);
      box.Add(c->Center.x - c->Radius, c->Center.y - c->Radius);
      box.Add(c->Center.x + c->Radius, c->Center.y + c->Radius);
      break;
    }
    case STRUCTID_DwgEntityArc: {
      auto *a = reinterpret_cast<DwgEntityArc *>(entity);
      AddArcExtents(&a->Center, a->Radius, a->StartAngle, a->EndAngle, box.minX, box.minY, box.maxX, box.maxY);
      break;
    }
    case STRUCTID_DwgEntityPoint:
      box.Add(reinterpret_cast<DwgEntityPoint *>(entity)->Center);
      break;
    case STRUCTID_DwgEntityLine:
      box.Add(reinterpret_cast<DwgEntityLine *>(entity)->StartPt);
      box.Add(reinterpret_cast<DwgEntityLine *>(entity)->EndPt);
      break;
    case STRUCTID_DwgEntityPLine: {
      auto *p = reinterpret_cast<DwgEntityPLine *>(entity);
      // CalcDwgPLineExtents leaves the stored limits untouched when there are no vertices, so old
      // values would otherwise be added.
      if (!p->PLine.GetFirstVertex()) break;
      // Refreshes the limits stored in the polyline itself, so measuring a list also modifies its
      // polylines.
      CalcDwgPLineExtents(p);
      box.Add(p->MinX, p->MinY);
      box.Add(p->MaxX, p->MaxY);
      break;
    }
    case STRUCTID_DwgEntityText: {
      auto *t = reinterpret_cast<DwgEntityText *>(entity);
      AddTextExtents(t->Font, &t->InsertPoint, t->Height, t->Angle, sCharPtr(t->Text), box.minX, box.minY, box.maxX,
                     box.maxY);
      break;
    }
    case STRUCTID_DwgEntityEllipse:
      AddEllipseExtents(reinterpret_cast<DwgEntityEllipse *>(entity), box);
      break;
    default:
      // The kind's own walk gets the four limits together with DwgEntityExtentsCallback, which
      // merges the shapes reported to it.
      if (IsDwgExternalEntity(entity)) {
        DwgExternalEntityFunctions *kind = FindExternalFuncFromEntity(entity);
        if (kind && kind->DrawExtents)
          kind->DrawExtents(reinterpret_cast<DwgExternalEntity *>(entity), box.minX, box.minY, box.maxX, box.maxY,
                            DwgEntityExtentsCallback);
      }
      break;
  }
}

}  // namespace

// ---- Kinds -------------------------------------------------------------------------------------------

bool IsDwgTableRecord(const void *record) {
  // The range test depends on the table record ids lying together between these two; an id
  // inserted there is treated as a table record.
  const int16_t id = record ? RecordHeader(record)->StructID : 0;
  return id >= STRUCTID_DwgEntityBlock && id <= STRUCTID_DwgEntityView;
}

// ---- Arcs --------------------------------------------------------------------------------------------

void DwgArcPoints(const DwgEntityArc *arc, sPoint *start, sPoint *middle, sPoint *end) {
  // Each output is optional. The middle needs ClockWiseMidAngle because a plain average fails
  // across zero: for 350 and 10 degrees it gives 180, the opposite side of the circle.
  if (start) VectorEnd(&arc->Center, arc->Radius, arc->StartAngle, start);
  if (middle) VectorEnd(&arc->Center, arc->Radius, ClockWiseMidAngle(arc->StartAngle, arc->EndAngle), middle);
  if (end) VectorEnd(&arc->Center, arc->Radius, arc->EndAngle, end);
}

// Returns false with the arc unchanged when the points define no usable circle; the fields are
// written only after every check has passed.
bool SetDwgArcFromThreePoints(DwgEntityArc *arc, const sPoint *start, const sPoint *middle, const sPoint *end) {
  // Three points on one line (or coinciding) have no circle: the bisectors never meet.
  const double cross =
      (middle->x - start->x) * (end->y - start->y) - (middle->y - start->y) * (end->x - start->x);
  // The cross product and the sum of squared sides both grow with the square of the size, so the
  // test does not depend on drawing units. Points (0,0), (1,1), (2,0) give a cross of -2 against a
  // scale of 8. The negated comparison also rejects NaN.
  const double scale = Distance2DSQRD(start, middle) + Distance2DSQRD(middle, end) + Distance2DSQRD(start, end);
  if (!(std::fabs(cross) > 1e-24 * scale) || scale == 0.0) return false;
  sPoint centre;
  const double radius = Circle3PRadius(start, middle, end, &centre);
  if (!std::isfinite(radius)) return false;
  centre.z = start->z;
  arc->Center = centre;
  arc->Radius = radius;
  arc->StartAngle = std::atan2(start->y - centre.y, start->x - centre.x);
  arc->EndAngle = std::atan2(end->y - centre.y, end->x - centre.x);
  const double toMiddle = std::atan2(middle->y - centre.y, middle->x - centre.x);
  // Two end angles describe two complementary arcs, and the middle point selects one. For ends at
  // 0 and pi, a middle at pi/2 and one at -pi/2 need opposite orders. After a swap, StartAngle
  // belongs to the point passed as end.
  if (!ClockWiseAngleInside(arc->StartAngle, arc->EndAngle, toMiddle)) std::swap(arc->StartAngle, arc->EndAngle);
  return true;
}

// ---- Extents -----------------------------------------------------------------------------------------

int32_t CalcDwgEntityListExtents(DwgEntity *first, int32_t depth, double *minX, double *minY, double *maxX,
                                 double *maxY) {
  const Box box{minX, minY, maxX, maxY};
  // Earlier contents of the outputs are discarded, unlike in the Add functions, which widen what
  // is already there.
  box.Empty();
  if (depth > 0) {
    for (DwgEntity *entity = first; entity; entity = NextRecord(entity)) {
      if (IsDwgTableRecord(entity)) continue;
      const DwgEntityAttribs *attribs = DwgEntityAttribsOf(entity);
      // Only the frozen flag hides an entity here. Entities without attributes or without a layer
      // are still measured.
      if (attribs && attribs->Layer && (attribs->Layer->Flags & DWGLAYER_Frozen)) continue;
      AddEntityExtents(entity, depth, box);
    }
  }
  // The comparison is strict so that a single point, with minimum equal to maximum, counts as
  // found.
  if (*minX > *maxX) {
    *minX = *minY = *maxX = *maxY = 0.0;
    return 0;
  }
  return 1;
}

// Returns 1 in every case, so the result does not reveal an empty block: that gives four zeros,
// while a null argument leaves the outputs untouched.
int32_t CalcBlockExtents(DwgEntityBlock *block, double *minX, double *minY, double *maxX, double *maxY) {
  if (block && minX && minY && maxX && maxY)
    CalcDwgEntityListExtents(static_cast<DwgEntity *>(block->Entities.Head), kDwgExtentsDepth, minX, minY, maxX,
                             maxY);
  return 1;
}

int32_t CalcViewExtents(DwgEntityView *view, double *minX, double *minY, double *maxX, double *maxY) {
  if (view && minX && minY && maxX && maxY)
    CalcDwgEntityListExtents(GetViewFirstEntity(view), kDwgExtentsDepth, minX, minY, maxX, maxY);
  return 1;
}

// Each vertex accounts for the segment that leaves it. A straight segment adds just its start, as
// its end is added at the next vertex or was the first one.
int32_t CalcDwgPLineExtents(DwgEntityPLine *polyline) {
  if (!polyline || !polyline->PLine.GetFirstVertex()) return 1;
  const Box box{&polyline->MinX, &polyline->MinY, &polyline->MaxX, &polyline->MaxY};
  box.Empty();
  sPLineVertex *first = polyline->PLine.GetFirstVertex();
  for (sPLineVertex *v = first; v; v = v->NextVertex()) {
    // The last vertex leads back to the first only in a closed polyline; in an open one it has no
    // segment, and its bulge is ignored.
    sPLineVertex *end = v->NextVertex() ? v->NextVertex() : (polyline->PLine.Closed ? first : nullptr);
    // The test end != v covers a closed polyline with one vertex, whose segment would have no
    // length. Bulge 1 between (0,0) and (2,0) is a half circle of radius 1, so the box gains a
    // height of 1 that the vertices alone would not show.
    if (v->Bulge != 0.0 && end && end != v) {
      sPoint centre;
      double radius, start, finish;
      CalcPLineBulgeArc(&v->Point, &end->Point, v->Bulge, &centre, &radius, &start, &finish, 1, nullptr);
      AddArcExtents(&centre, radius, start, finish, box.minX, box.minY, box.maxX, box.maxY);
    } else {
      box.Add(v->Point);
    }
  }
  return 1;
}

void AddArcExtents(const sPoint *centre, double radius, double startAngle, double endAngle, double *minX,
                   double *minY, double *maxX, double *maxY) {
  const Box box{minX, minY, maxX, maxY};
  sPoint p;
  VectorEnd(centre, radius, startAngle, &p);
  box.Add(p);
  VectorEnd(centre, radius, endAngle, &p);
  box.Add(p);
  // Besides its ends, an arc can be extreme only where it crosses an axis direction. With radius
  // 10 from 45 to 135 degrees the ends reach y = 7.07, and the crossing at 90 degrees raises the
  // top to 10.
  if (ClockWiseAngleInside(startAngle, endAngle, 0.0)) box.Add(centre->x + radius, centre->y);
  if (ClockWiseAngleInside(startAngle, endAngle, GEN_PI)) box.Add(centre->x - radius, centre->y);
  if (ClockWiseAngleInside(startAngle, endAngle, GEN_HALF_PI)) box.Add(centre->x, centre->y + radius);
  if (ClockWiseAngleInside(startAngle, endAngle, -GEN_HALF_PI)) box.Add(centre->x, centre->y - radius);
}

void AddTextExtents(DwgEntityFont *font, const sPoint *insertPoint, double height, double angle,
                    const char16_t *text, double *minX, double *minY, double *maxX, double *maxY) {
  if (!text || !text[0] || !font || !font->MetricsValid) return;
  char16_t expanded[kDwgExpandedTextChars];
  // Control codes are expanded first so that the measured characters are the displayed ones.
  ExpandDwgTextControlCodes(text, expanded);
  double local[4] = {0.0, 0.0, 0.0, 0.0};
  CalcTextLocalExtents(font, expanded, &local[0], &local[1], &local[2], &local[3]);
  const Box box{minX, minY, maxX, maxY};
  const double corners[4][2] = {{local[0], local[1]}, {local[2], local[3]}, {local[0], local[3]}, {local[2], local[1]}};
  for (const auto &c : corners) {
    sPoint p;
    // Each corner is turned into a distance and a direction, so height and rotation apply in one
    // step. Corner (4,3) at height 2 and angle 0 lies 10 away at 36.87 degrees, which is the
    // offset (8,6).
    VectorEnd(insertPoint, std::sqrt(c[0] * c[0] + c[1] * c[1]) * height, std::atan2(c[1], c[0]) + angle, &p);
    box.Add(p);
  }
}

// Merges one reported shape per call into the limits that CallbackData points to. These are
// widened and never reset, so they must be initialised before the first call.
int32_t DwgEntityExtentsCallback(DoFuncData *context) {
  if (!context) return 1;
  auto *target = static_cast<DwgExtentsContext *>(context->CallbackData);
  if (target && target->MinX && target->MinY && target->MaxX && target->MaxY) {
    const Box box{target->MinX, target->MinY, target->MaxX, target->MaxY};
    switch (context->Kind) {
      case DOFUNC_Arc:
        AddArcExtents(&context->ArcCentre, context->ArcRadius, context->ArcStartAngle, context->ArcEndAngle,
                      box.minX, box.minY, box.maxX, box.maxY);
        break;
      case DOFUNC_ArcSegment:
        AddArcExtents(&context->SegmentCentre, context->SegmentRadius, context->SegmentStartAngle,
                      context->SegmentEndAngle, box.minX, box.minY, box.maxX, box.maxY);
        // The corners are added separately because the arc's extents need not contain them.
        box.Add(context->SegmentCorner1);
        box.Add(context->SegmentCorner2);
        break;
      case DOFUNC_Circle:
        box.Add(context->CircleCentre.x - context->CircleRadius, context->CircleCentre.y - context->CircleRadius);
        box.Add(context->CircleCentre.x + context->CircleRadius, context->CircleCentre.y + context->CircleRadius);
        break;
      case DOFUNC_Text:
        // A reported text carries no font of its own here, so the drawing's current one is used;
        // without a drawing the null font makes AddTextExtents add nothing.
        AddTextExtents(target->Drawing ? target->Drawing->CurrentFont : nullptr, &context->TextPosition,
                       context->TextHeight, context->TextRotation, context->Text, box.minX, box.minY, box.maxX,
                       box.maxY);
        break;
      case DOFUNC_Polyline:
        if (context->Polyline)
          for (sPLineVertex *v = context->Polyline->GetFirstVertex(); v; v = v->NextVertex()) box.Add(v->Point);
        break;
      default:
        break;
    }
  }
  // Cleared even when the shape was ignored, so a caller that reuses the context must set Kind
  // again for each shape.
  context->Kind = DOFUNC_None;
  return 1;
}
