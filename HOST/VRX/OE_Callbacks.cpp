/*
** The host-side primitive callbacks (see OE_Callbacks.h): drawing through the host's world and viewport
** geometry with the primitive's traits, explode into new host entities, and the object-snap search.
**
** The traits follow the primitive's EntityAttribDetails; a walk without attributes (some of the drawing
** model's own walks) draws with the traits the host set.
*/
#include "HOST/VRX/OE_Callbacks.h"

#include "HOST/VRX/OE_App.h"
#include "HOST/VRX/OE_Classes.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_StandardObject.h"
#include "general/GEN_LINES.h"
#include "general/GEN_POINTS.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdGi.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Samples of a full turn on a surface: arcs take one per 1/64 of a turn, circles 64.
constexpr int32_t kSamplesPerTurn = 64;
// A fill level lowers the walk's height by (level + 1) x this many database units (2 mm).
constexpr double kFillLevelStep = 2000.0;
// Polylines of more vertices than this are thinned while dragged; vertices within this many pixels of
// the last one kept are skipped.
constexpr int32_t kThinningMinVertices = 16;
constexpr double kThinningPixels = 5.0;
// Snap searches test every segment only up to this many vertices.
constexpr int32_t kSnapAllSegmentsMaxVertices = 100;
// These values are single-bit masks tested with &, so other bits of the same flag word may be set
// alongside them without changing the answer.
constexpr uint8_t kFillStyleFillsAreas = 0x2;
// The next four are tested against AttribFlags. HostColour and HostLineWeight test the by-block
// bit before the by-layer bit, so attributes carrying both count as by block.
constexpr uint16_t kColourByBlock = 0x1;
constexpr uint16_t kColourByLayer = 0x2;
constexpr uint16_t kWeightByBlock = 0x40;
constexpr uint16_t kWeightByLayer = 0x80;

VdGePoint3d ToHost(const sPoint &p) { return {p.x, p.y, p.z}; }

// True when the drawing settings turn construction lines off for plotting and the primitive is
// construction geometry. Without settings the answer is false, so the primitive is kept. Plotting
// itself is not tested here: the display callback adds that condition, the explode callback does
// not.
bool ConstructionNotPlotted(const DoFuncData *context) {
  return context->DrawingSettings && context->DrawingSettings->PlotConstructionLines == 0 &&
         context->ConstructionGeometry;
}

// FillStyleFlags is a pointer to the flags; a null pointer counts as a style that does not fill.
bool StyleFillsAreas(const DoFuncData *context) {
  return context->FillStyleFlags && (*context->FillStyleFlags & kFillStyleFillsAreas);
}

// Lowers ZOffset for a filled area of the current style (see OE_Callbacks.h).
void ApplyFillOffset(DoFuncData *context) {
  // The offset is subtracted from the ZOffset already there, so each filled area handled in a walk
  // ends up lower than the one before. With factor 1, level 0 takes off 2000 and a following area
  // of level 2 takes off another 6000, leaving the walk 8000 lower.
  if (!StyleFillsAreas(context)) return;
  int32_t level = 0;
  // An explicit fill level wins over the polyline's own. A primitive with neither an explicit
  // level nor a closed polyline leaves ZOffset alone, even when the style fills areas.
  if (context->UseFillLevel)
    level = context->FillLevel;
  else if (context->Polyline && context->Closed)
    level = context->PolylineFillLevel;
  else
    return;
  double factor = 1.0;
  // DrawObject is checked to be a live entity before its factor is read. A factor of 0 is ignored
  // in favour of 1.0, since multiplying by it would remove the offset altogether. With a factor of
  // 0.001, level 0 lowers the walk by 2 drawing units.
  if (const MelbrinCadEntity *object = VoidIsValidMelbrinCadEntity(context->DrawObject))
    if (object->HostData.DBUnitToDwgDistanceFactor != 0.0) factor = object->HostData.DBUnitToDwgDistanceFactor;
  context->ZOffset -= (double(level) + 1.0) * kFillLevelStep * factor;
}

// The host colour of the attributes: by block, by layer, the palette index that is exactly the colour,
// or the colour itself.
VdCmColor HostColour(const EntityAttribDetails *attributes) {
  if (attributes->AttribFlags & kColourByBlock) return VdCmColor::fromIndex(kVdColorByBlock);
  if (attributes->AttribFlags & kColourByLayer) return VdCmColor::fromIndex(kVdColorByLayer);
  // The pen is converted back to a colour and compared, because a pen that does not give exactly
  // the same colour would change what is drawn. Such colours go out as true colours instead.
  const int32_t pen = GetVendrakPenFromRGB(attributes->Colour);
  if (GetRGBFromVendrakPen(uint8_t(pen)) == attributes->Colour) return VdCmColor::fromIndex(int16_t(pen));
  return VdCmColor::fromTrueColor(uint32_t(attributes->Colour));
}

// The host line weight of the attributes: by block, by layer, the matched entry's (looked up once and
// kept in the attributes), or the host default.
int16_t HostLineWeight(const DoFuncData *context, EntityAttribDetails *attributes) {
  if (attributes->AttribFlags & kWeightByBlock) return kVdLnWtByBlock;
  if (attributes->AttribFlags & kWeightByLayer) return kVdLnWtByLayer;
  // A found entry is stored in the attributes, so later primitives with the same attributes skip
  // the search. A failed search stores nothing and is repeated next time.
  if (!attributes->LineWeightEntry)
    attributes->LineWeightEntry = FindMatchingLineWeight(context->DrawingSettings, uint32_t(attributes->LineWeight));
  return attributes->LineWeightEntry ? int16_t(attributes->LineWeightEntry->HostLineWeight) : int16_t(kVdLnWtByLwDefault);
}

// The line-type scale of the entity times the attributes' factor (thousandths) when positive.
double ScaledLinetype(double entityScale, const EntityAttribDetails *attributes) {
  // An entity scale of 2.0 with a factor of 500 gives 2.0 x 500 / 1000 = 1.0. A factor of 0 or
  // less means none was given and leaves 2.0.
  return attributes->LineTypeScale > 0 ? entityScale * attributes->LineTypeScale / 1000.0 : entityScale;
}

// The text of a text primitive as the host gets it: at most kDoFuncTextMaxChars characters, never cut
// inside a surrogate pair, through the text hook. Its length; 0 for none.
size_t HostText(const DoFuncData *context, char16_t (&text)[kDoFuncTextMaxChars + 1]) {
  if (!context->Text) return 0;
  // The cut length never exceeds the size of the local buffer less its terminator, which is what
  // keeps the copy and the closing zero below inside the array.
  const size_t length = WStrCutLength(context->Text, WStrLen(context->Text), size_t(kDoFuncTextMaxChars));
  char16_t cut[kDoFuncTextMaxChars + 1];
  std::copy(context->Text, context->Text + length, cut);
  cut[length] = 0;
  CharToVendrakChar(cut, text);
  // The length is measured again after the hook, because the callers divide the text width by the
  // number of characters the host really gets.
  return WStrLen(text);
}

// The points of an arc around centre from startAngle over sweep in count + 1 steps (count >= 1), each
// with its ground height (default defaultHeight) as z.
std::vector<VdGePoint3d> GroundArcPoints(DoFuncData *context, const sPoint &centre, double radius, double startAngle,
                                         double sweep, int32_t count, bool lastPoint, double defaultHeight) {
  std::vector<VdGePoint3d> points;
  for (int32_t k = 0; k <= count; ++k) {
    // Leaving out the last point is meant for full turns, where it would fall on the first again;
    // the loop then yields count points instead of count + 1.
    if (k == count && !lastPoint) break;
    sPoint at{};
    VectorEnd(&centre, radius, startAngle + k * sweep / count, &at);
    double height = defaultHeight;
    // The result can be ignored: height holds defaultHeight whenever no ground height was found,
    // so a single failing sample does not break the run.
    GetPrimitiveGroundElevation(context, &at, &height, defaultHeight);
    points.push_back({at.x, at.y, height});
  }
  return points;
}

// The samples of an arc primitive: one per 1/64 of its sweep, at least its two ends (n = 0 would divide
// by zero for an arc shorter than 1/64 of a turn).
std::vector<VdGePoint3d> GroundArc(DoFuncData *context, double defaultHeight) {
  const double sweep = ClockWiseAngleBetween(context->ArcStartAngle, context->ArcEndAngle);
  // The conversion truncates: a sweep of 0.3 of a turn gives 19.2, so 19 steps and 20 points,
  // while 0.01 of a turn gives 0.64, which becomes 0 and is raised to 1 step and 2 points.
  const int32_t count = std::max(1, int32_t(sweep * kSamplesPerTurn / GEN_TWO_PI));
  return GroundArcPoints(context, context->ArcCentre, context->ArcRadius, context->ArcStartAngle, sweep, count, true,
                         defaultHeight);
}

// The 64 samples of a circle primitive from the angle pi.
std::vector<VdGePoint3d> GroundCircle(DoFuncData *context, double defaultHeight) {
  // The run holds 64 points without a repeat of the first, so the caller has to close it: the
  // display draws it as a polygon, and explode sets the closed flag.
  return GroundArcPoints(context, context->CircleCentre, context->CircleRadius, GEN_PI, GEN_TWO_PI, kSamplesPerTurn,
                         false, defaultHeight);
}

// Decides by the centre alone whether a curve is sampled on the surface or kept as an exact arc or
// circle. A service that is absent or fails counts as not on the ground.
bool OnGround(DoFuncData *context, const sPoint &centre, double defaultHeight) {
  double height = defaultHeight;
  return GetPrimitiveGroundElevation(context, &centre, &height, defaultHeight) == 1;
}

// ---- Display ------------------------------------------------------------------------------------------

void SetDisplayTraits(DoFuncData *context, VdGiWorldDraw *draw, const ostrMelbrinGeneralEntity *entity,
                      int64_t marker) {
  VdGiSubEntityTraits &traits = draw->subEntityTraits();
  // Set before the layer branch so that a primitive without a layer, or one being dragged, still
  // carries the marker.
  traits.setSelectionMarker(marker);
  EntityAttribDetails *attributes = context->Attributes;
  const bool dragging = draw->isDragging();
  VdDbObjectId id;
  if (!dragging && entity && entity->GetLayerID(context, &id) == 1) {
    traits.setLayer(id);
    traits.setSelectionMarker(marker);
  }
  if (attributes) traits.setTrueColor(HostColour(attributes));
  // While dragging only the marker, colour and fill type are set; layer, weight, line-type scale
  // and line type are left out together with the lookups they need.
  if (!dragging && attributes) {
    traits.setLineWeight(HostLineWeight(context, attributes));
    traits.setLineTypeScale(ScaledLinetype(entity ? entity->linetypeScale() : 1.0, attributes));
    if (entity && entity->GetLineTypeID(context, &id) == 1) traits.setLineType(id);
  }
  const int32_t kind = context->Kind;
  // Arcs, circles and texts ignore both the Filled flag and the fill style. For the other kinds
  // either one is enough to fill.
  const bool neverFilled = kind == DOFUNC_Arc || kind == DOFUNC_Circle || kind == DOFUNC_Text;
  const bool filled = context->Filled || StyleFillsAreas(context);
  traits.setFillType(!neverFilled && filled ? kVdGiFillAlways : kVdGiFillNever);
}

// Draws the primitive; true when the host asked to stop.
bool DrawPrimitive(DoFuncData *context, VdGiWorldGeometry &geometry) {
  switch (context->Kind) {
    case DOFUNC_Arc: {
      // On a surface the curve no longer lies in one plane, so it is drawn as a polyline of
      // sampled heights. ZOffset goes in as the default height and is thereby added to each
      // surface height.
      if (OnGround(context, context->ArcCentre, context->ZOffset)) {
        const std::vector<VdGePoint3d> points = GroundArc(context, context->ZOffset);
        return geometry.polyline(int32_t(points.size()), points.data());
      }
      return geometry.circularArc(ToHost(context->ArcStartPoint), ToHost(context->ArcMidPoint),
                                  ToHost(context->ArcEndPoint));
    }
    case DOFUNC_ArcSegment: {
      // A stop answer from the arc ends the primitive at once, before its straight part is sent.
      if (geometry.circularArc(ToHost(context->SegmentStartPoint), ToHost(context->SegmentMidPoint),
                               ToHost(context->SegmentEndPoint)))
        return true;
      // The three straight sides run from the arc's start over the two corners to its end. The run
      // stays open because the arc itself joins the two ends.
      const VdGePoint3d side[4] = {ToHost(context->SegmentStartPoint), ToHost(context->SegmentCorner1),
                                   ToHost(context->SegmentCorner2), ToHost(context->SegmentEndPoint)};
      return geometry.polyline(4, side);
    }
    case DOFUNC_Circle: {
      if (OnGround(context, context->CircleCentre, context->ZOffset)) {
        const std::vector<VdGePoint3d> points = GroundCircle(context, context->ZOffset);
        return geometry.polygon(int32_t(points.size()), points.data());
      }
      const sPoint &c = context->CircleCentre;
      const double r = context->CircleRadius;
      // The host builds the circle from three points on it, taken here at 0, 90 and 180 degrees
      // around the centre.
      return geometry.circle({c.x + r, c.y, c.z}, {c.x, c.y + r, c.z}, {c.x - r, c.y, c.z});
    }
    case DOFUNC_Text: {
      char16_t text[kDoFuncTextMaxChars + 1];
      const size_t length = HostText(context, text);
      // Length and height are both divisors in the width factor below, so an empty text or a zero
      // height draws nothing and lets the walk go on.
      if (length == 0 || context->TextHeight == 0.0) return false;
      const double rotation = context->TextRotation;
      // The host wants a width factor, not a total width: a width of 3000 over 10 characters is
      // 300 each, which at height 200 gives 1.5. The rotation is passed as a direction vector in
      // plan.
      return geometry.text(ToHost(context->TextPosition), {0, 0, 1}, {std::cos(rotation), std::sin(rotation), 0},
                           context->TextHeight, context->TextWidth / double(length) / context->TextHeight, 0.0, text);
    }
    case DOFUNC_Polyline: {
      if (!context->Polyline) return false;
      std::vector<VdGePoint3d> points;
      // Must run before Closed is read, since it sets Closed when the last point repeats the
      // first. Fewer than 3 points make no area and are drawn as an open run even when Closed is
      // set.
      BuildElevatedPointArray(context, &points);
      if (!context->Closed || points.size() < 3) return geometry.polyline(int32_t(points.size()), points.data());
      return geometry.polygon(int32_t(points.size()), points.data());
    }
    default:
      return false;
  }
}

int32_t HostDoDisplay(DoFuncData *context, int64_t marker) {
  if (!context) return 0;
  // Once the host has asked to stop, the remaining primitives are dropped here without touching
  // the draw object; the 0 tells the walker so.
  if (context->Aborted) {
    context->Kind = DOFUNC_None;
    return 0;
  }
  auto *data = static_cast<DrawCallbackData *>(context->CallbackData);
  VdGiWorldDraw *draw = data ? data->Draw : nullptr;
  // Without a draw object there is nothing to draw on, but that is not a stop: 1 lets the walk
  // continue.
  if (!draw) {
    context->Kind = DOFUNC_None;
    return 1;
  }
  // Recorded before any geometry is built, because the ground-height lookup and the vertex
  // thinning both read Dragging. It is only ever set here, never cleared.
  if (draw->isDragging()) context->Dragging = 1;
  // Tested before the fill offset is applied, so that a construction line left out of the plot
  // does not lower what follows it.
  if (context->PlotOutput && ConstructionNotPlotted(context)) {
    context->Kind = DOFUNC_None;
    return 1;
  }
  // The order matters: the offset changes the ZOffset that the geometry is built with, and the
  // traits have to be in place before the geometry they apply to is sent.
  ApplyFillOffset(context);
  SetDisplayTraits(context, draw, data->Entity, marker);
  if (DrawPrimitive(context, draw->geometry())) context->Aborted = 1;
  context->Kind = DOFUNC_None;
  return context->Aborted ? 0 : 1;
}

// ---- Explode -----------------------------------------------------------------------------------------

VdDbDatabase *DefaultsDatabase(const ostrMelbrinGeneralEntity *source) {
  // A source that is not in a database, or no source at all, falls back on the working database,
  // so new entities still get defaults.
  return source && source->database() ? source->database() : vdbWorkingDatabase();
}

// The entity being exploded when the context is an explode's.
const ostrMelbrinGeneralEntity *ExplodeSource(const DoFuncData *context) {
  // CallbackData has a different type for each callback, so ExplodeMode has to be tested before
  // the cast; in another walk the pointer would be read as the wrong structure.
  const auto *data = context->ExplodeMode ? static_cast<const ExplodeCallbackData *>(context->CallbackData) : nullptr;
  return data ? data->Entity : nullptr;
}

// Returns the pointer it was given, so it can wrap a new expression while the concrete type is
// kept. Ownership stays with the caller.
template <typename T>
T *WithDefaults(T *entity, VdDbDatabase *database) {
  entity->setDatabaseDefaults(database);
  return entity;
}

VdDb3dPolyline *New3dPolyline(const std::vector<VdGePoint3d> &points, bool closed, VdDbDatabase *database) {
  auto *polyline = WithDefaults(new VdDb3dPolyline(), database);
  for (const VdGePoint3d &p : points) polyline->appendVertex(p);
  polyline->setClosed(closed);
  return polyline;
}

VdDbHatch *NewSolidHatch(DoFuncData *context, const ostrMelbrinGeneralEntity *source, const VdDbPolyline *boundary,
                         VdDbDatabase *database) {
  auto *hatch = WithDefaults(new VdDbHatch(), database);
  hatch->setNormal({0, 0, 1});
  hatch->setElevation(context->ZOffset);
  hatch->setAssociative(true);
  // The pattern angle is the stored value 45.0; a solid fill shows no angle.
  hatch->setPattern(u"SOLID", 1.0, 45.0);
  hatch->setHatchStyle(VdDbHatch::kNormal);
  // The attributes are applied here because HostExplodePrimitive applies them afterwards to the
  // main entity alone, not to its hatch.
  SetExplodedEntityAttributes(context, source, hatch);
  VdHatchLoop loop;
  for (const VdPolylineVertex &v : boundary->vertices()) loop.vertices.push_back({v.x, v.y, v.bulge, 0.0, 0.0});
  // The loop is closed by repeating its first vertex explicitly. The front's coordinates are
  // copied into a new vertex with bulge 0; an empty boundary gets no repeat, as it has no front to
  // read.
  if (!loop.vertices.empty()) loop.vertices.push_back({loop.vertices.front().x, loop.vertices.front().y, 0.0, 0.0, 0.0});
  hatch->appendLoop(loop);
  return hatch;
}

// Takes over the entity: it goes into the host's array, or is deleted when there is no array to
// hold it. Null is ignored, so a primitive without a hatch can be passed straight through.
void AppendExploded(DoFuncData *context, VdDbEntity *entity) {
  auto *data = static_cast<ExplodeCallbackData *>(context->CallbackData);
  if (!entity) return;
  if (data && data->Entities)
    data->Entities->push_back(entity);
  else
    delete entity;
}

// ---- Object snap -------------------------------------------------------------------------------------

bool OnLayerThatIsOff(DoFuncData *context, const ostrMelbrinGeneralEntity *entity) {
  VdDbObjectId layer;
  if (!entity || entity->GetLayerID(context, &layer) != 1) return false;
  VdDbLayerTableRecord *record = nullptr;
  // A layer that cannot be opened counts as on, so its entities stay snappable. An opened record
  // has to be closed again, so the flag is copied out first.
  if (vdbOpenObject(record, layer, VdOpenMode::kForRead) != Vd_eOk) return false;
  const bool off = record->isOff();
  record->close();
  return off;
}

// Overwrites the best result unconditionally; the caller has already checked that d is smaller
// than BestDistance.
void AcceptArc(OsnapSearchDetails *search, double d, const sPoint &start, const sPoint &middle, const sPoint &end,
               const sPoint &centre, double radius) {
  search->BestDistance = d;
  search->FoundKind = OSNAP_Arc;
  search->Point1 = start;
  search->Point2 = middle;
  search->Point3 = end;
  search->Centre = centre;
  search->Radius = radius;
}

// Compares squares, which avoids a root: the value is 0 on the circle and grows to both sides. For
// radius 10 and a pick 11 from the centre it is |121 - 100| = 21. The start and end of an arc play
// no part.
double ArcSnapDistance(const OsnapSearchDetails *search, const sPoint &centre, double radius) {
  return std::fabs(Distance2DSQRD(&centre, &search->PickPoint) - radius * radius);
}

void TestSegment(OsnapSearchDetails *search, const sPoint &a, const sPoint &b, bool inPlan) {
  const double d = inPlan ? DistanceToLine2DSQRD(&a, &b, 1, &search->PickPoint)
                          : DistanceToLine3DSQRD(&a, &b, 1, &search->PickPoint);
  // An equal distance does not replace the earlier find, so of two segments sharing the nearest
  // point the first one tested is kept. Point2 is left as it was, since a line result uses Point1
  // and Point3.
  if (d >= search->BestDistance) return;
  search->BestDistance = d;
  search->FoundKind = OSNAP_Line;
  search->Point1 = a;
  search->Point3 = b;
}

// Squared plan distance from p to the polyline's bounding rectangle; 0 inside it.
double BoxDistanceSquared(const sPLine *polyline, const sPoint &p) {
  // The limits start inverted so that the first vertex sets all four. At least one vertex is
  // needed for a meaningful box, which the caller's count test ensures.
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (const sPLineVertex *v = polyline->GetFirstVertex(); v; v = v->NextVertex()) {
    minX = std::min(minX, v->Point.x), maxX = std::max(maxX, v->Point.x);
    minY = std::min(minY, v->Point.y), maxY = std::max(maxY, v->Point.y);
  }
  // Each axis contributes just the part by which p lies outside. For a box from (0, 0) to (10, 5)
  // and p at (13, 9) that is 3 and 4, giving 9 + 16 = 25.
  const double dx = p.x < minX ? minX - p.x : (p.x > maxX ? p.x - maxX : 0.0);
  const double dy = p.y < minY ? minY - p.y : (p.y > maxY ? p.y - maxY : 0.0);
  return dx * dx + dy * dy;
}

// Uses one of two searches: short polylines have all their segments tested, long ones or those
// marked SnapByNearestVertex just the segments next to the nearest vertex.
void SnapPolyline(DoFuncData *context, OsnapSearchDetails *search) {
  const sPLine *polyline = context->Polyline;
  const int32_t count = polyline ? polyline->Vertexes() : 0;
  if (count < 1) return;
  const sPoint &pick = search->PickPoint;
  if (!context->SnapByNearestVertex && count <= kSnapAllSegmentsMaxVertices) {
    // No segment can be nearer in plan than the box around them all, so a box that does not beat
    // the best find rules out the whole polyline without testing its segments.
    const double d0 = BoxDistanceSquared(polyline, pick);
    if (d0 >= search->BestDistance) return;
    // With one vertex the box shrinks to that point, so d0 already is its squared plan distance
    // and there is no segment to test.
    if (count == 1) {
      search->BestDistance = d0;
      search->FoundKind = OSNAP_Point;
      search->Point1 = polyline->GetFirstVertex()->Point;
      return;
    }
    for (const sPLineVertex *v = polyline->GetFirstVertex(); v->NextVertex(); v = v->NextVertex())
      TestSegment(search, v->Point, v->NextVertex()->Point, false);
    return;
  }
  // One pass finds the vertex nearest in plan, then at most two segments are tested, which bounds
  // the costlier distance tests however long the polyline is. An end vertex has just one
  // neighbour, hence the null checks.
  const sPLineVertex *nearest = polyline->GetFirstVertex();
  double best = Distance2DSQRD(&nearest->Point, &pick);
  for (const sPLineVertex *v = nearest->NextVertex(); v; v = v->NextVertex()) {
    const double d = Distance2DSQRD(&v->Point, &pick);
    if (d < best) best = d, nearest = v;
  }
  if (nearest->NextVertex()) TestSegment(search, nearest->Point, nearest->NextVertex()->Point, false);
  if (nearest->PreviousVertex()) TestSegment(search, nearest->PreviousVertex()->Point, nearest->Point, false);
}

}  // namespace

// ---- Shared operations -------------------------------------------------------------------------------

int32_t GetPrimitiveGroundElevation(DoFuncData *context, const sPoint *point, double *height, double defaultHeight) {
  double scratch = 0.0;
  double &out = height ? *height : scratch;
  // Set before the first return, so callers may use the height without looking at the result.
  out = defaultHeight;
  if (!context || !point) return -1;
  MelbrinCadEntity *record = context->EngineRecord;
  const int16_t id = record ? RecordHeader(record)->StructID : 0;
  if (!record ||
      (id != STRUCTID_PathHeader && id != STRUCTID_JunctionRoundabout && id != STRUCTID_JunctionIntersection))
    return -1;
  HostInterfaceData &host = record->HostData;
  // The view is queried once and the answer kept in the context, as this function runs for each
  // sampled point and vertex of a walk.
  if (!context->GroundElevationChecked) {
    context->GroundElevationChecked = 1;
    // In a plan view a height does not show, so the surface lookups are skipped while the object
    // is dragged or previewed. If the view details cannot be had, the lookups stay on.
    if (context->Dragging || (host.EditedInDrag && host.Preview)) {
      double viewHeight = 0.0, gripSize = 0.0, twist = 0.0;
      int32_t pixels = 0, planView = 0;
      if (GetHostCadViewDetails(&viewHeight, &pixels, &planView, &gripSize, &twist) == 1 && planView)
        context->SkipGroundElevation = 1;
    }
  }
  if (context->SkipGroundElevation || !(host.SurfaceFlags & 1)) return -1;
  // The service takes a pointer it could write through, so it gets a copy and the caller's point
  // stays unchanged.
  sPoint at = *point;
  double ground = defaultHeight;
  const int32_t result =
      GetGroundElevationAtPoint(nullptr, record, 0, context->Dragging, &at, &ground, defaultHeight, false);
  // An absent or failing service leaves the default height, and drawing goes on.
  out = result == 1 ? ground : defaultHeight;
  return result;
}

int32_t BuildElevatedPointArray(DoFuncData *context, std::vector<VdGePoint3d> *points) {
  if (!points) return 1;
  points->clear();
  const sPLine *polyline = context ? context->Polyline : nullptr;
  if (!polyline) return 1;
  const int32_t count = polyline->Vertexes();
  const bool thin = count > kThinningMinVertices && context->PixelSize != 0.0 && context->Dragging &&
                    context->CurrentObject;
  // The limit is in drawing units: at a PixelSize of 20 units it is 5 x 20 = 100.
  const double reach = kThinningPixels * context->PixelSize;
  // Distances are measured from the last vertex kept, not from the previous one. A long run of
  // tiny steps therefore still yields a point each time it has moved beyond the limit.
  const sPLineVertex *kept = nullptr;
  const auto add = [&](const sPLineVertex *v) {
    double ground = 0.0;
    // The default is 0 here because ZOffset is added separately in the next line; passing it as
    // the default as well would count it twice.
    GetPrimitiveGroundElevation(context, &v->Point, &ground, 0.0);
    points->push_back({v->Point.x, v->Point.y, ground + v->Point.z + context->ZOffset});
    kept = v;
  };
  for (const sPLineVertex *v = polyline->GetFirstVertex(); v; v = v->NextVertex()) {
    if (thin && kept && Distance2D(&kept->Point, &v->Point) <= reach) {
      if (!v->NextVertex()) add(v);  // the last vertex always ends the run
      continue;
    }
    add(v);
  }
  // Compared after elevation, so the heights have to match too. A triangle with its repeat has 4
  // points and becomes 3; a run of 3 points whose ends meet is left open, since dropping one would
  // leave no area.
  if (points->size() > 3 && points->back() == points->front()) {
    context->Closed = 1;
    points->pop_back();
  }
  return 1;
}

int32_t BuildHostPolyline(DoFuncData *context, VdDbPolyline **polyline, double elevation) {
  if (!polyline) return 1;
  *polyline = nullptr;
  const sPLine *source = context ? context->Polyline : nullptr;
  if (!source || !source->GetFirstVertex()) return 1;
  std::vector<VdPolylineVertex> vertices;
  for (const sPLineVertex *v = source->GetFirstVertex(); v; v = v->NextVertex())
    vertices.push_back({v->Point.x, v->Point.y, 0.0, -1.0, -1.0});
  // Compared in plan only, unlike the elevated run, as this polyline has a single elevation.
  // Closed is set in the context, where HostExplodePrimitive reads it to decide on a hatch.
  if (vertices.size() > 3 && vertices.back().x == vertices.front().x && vertices.back().y == vertices.front().y)
    context->Closed = 1;
  auto *made = new VdDbPolyline();
  made->setDatabaseDefaults(DefaultsDatabase(ExplodeSource(context)));
  made->setVertices(vertices);
  made->setClosed(context->Closed != 0);
  made->setElevation(elevation);
  *polyline = made;
  return 1;
}

void SetExplodedEntityAttributes(DoFuncData *context, const ostrMelbrinGeneralEntity *source, VdDbEntity *entity) {
  if (!entity) return;
  // The stand-in's entities made here have no sub-entities of their own: setting the entity sets all.
  if (source) {
    entity->setLayer(source->layerId());
    entity->setLinetypeScale(source->linetypeScale());
    entity->setLinetype(source->linetypeId());
    entity->setLineWeight(source->lineWeight());
  }
  if (!context) return;
  VdDbObjectId id;
  // These override the source's values set above, so they have to come after them; a lookup that
  // does not return 1 leaves the source's layer or line type in force.
  if (source && source->GetLayerID(context, &id) == 1) entity->setLayer(id);
  if (source && source->GetLineTypeID(context, &id) == 1) entity->setLinetype(id);
  EntityAttribDetails *attributes = context->Attributes;
  if (!attributes) return;
  // Computed from the source's scale rather than from the scale already set on the entity, so the
  // source scale is not applied twice: 2.0 with a factor of 1500 gives 3.0.
  entity->setLinetypeScale(ScaledLinetype(source ? source->linetypeScale() : 1.0, attributes));
  entity->setColor(HostColour(attributes));
  entity->setLineWeight(HostLineWeight(context, attributes));
}

void HostExplodePrimitive(DoFuncData *context, const ostrMelbrinGeneralEntity *source, VdDbEntity **entity,
                          VdDbHatch **hatch) {
  VdDbEntity *made = nullptr;
  VdDbHatch *fill = nullptr;
  VdDbDatabase *database = DefaultsDatabase(source);
  ApplyFillOffset(context);
  switch (context->Kind) {
    case DOFUNC_Arc: {
      const sPoint &c = context->ArcCentre;
      // Explode passes 0 as the default height, so a curve on a surface takes the bare surface
      // heights, without the ZOffset that the display adds.
      if (!OnGround(context, c, 0.0))
        made = WithDefaults(new VdDbArc(ToHost(c), context->ArcRadius, context->ArcStartAngle, context->ArcEndAngle),
                            database);
      else
        made = New3dPolyline(GroundArc(context, 0.0), false, database);
      break;
    }
    case DOFUNC_ArcSegment: {
      // The straight part first, as a quadrilateral of its own with its attributes.
      context->Kind = DOFUNC_Quadrilateral;
      // The nested call puts the quadrilateral into the callback's array itself, so it stands
      // before the arc and does not come back through the entity argument. It also resets Kind,
      // which does no harm because the switch has already chosen its case and the arc below reads
      // the Segment fields.
      HostDoExplode(context);
      const sPoint &c = context->SegmentCentre;
      double ground = 0.0;
      GetPrimitiveGroundElevation(context, &c, &ground, 0.0);
      made = WithDefaults(new VdDbArc({c.x, c.y, ground + c.z}, context->SegmentRadius, context->SegmentStartAngle,
                                      context->SegmentEndAngle),
                          database);
      break;
    }
    case DOFUNC_Quadrilateral: {
      auto *polyline = WithDefaults(new VdDbPolyline(), database);
      std::vector<VdPolylineVertex> corners;
      // The points run in the same order as in the display, from the arc's start over both corners
      // to its end; the arc made afterwards covers the remaining side.
      for (const sPoint *p : {&context->SegmentStartPoint, &context->SegmentCorner1, &context->SegmentCorner2,
                              &context->SegmentEndPoint})
        corners.push_back({p->x, p->y, 0.0, -1.0, -1.0});
      polyline->setVertices(corners);
      made = polyline;
      break;
    }
    case DOFUNC_Circle: {
      const sPoint &c = context->CircleCentre;
      if (!OnGround(context, c, 0.0))
        made = WithDefaults(new VdDbCircle(ToHost(c), context->CircleRadius), database);
      else
        made = New3dPolyline(GroundCircle(context, 0.0), true, database);
      break;
    }
    case DOFUNC_Text: {
      char16_t text[kDoFuncTextMaxChars + 1];
      const size_t length = HostText(context, text);
      if (length == 0 || context->TextHeight == 0.0) break;
      auto *t = WithDefaults(new VdDbText(), database);
      t->setPosition(ToHost(context->TextPosition));
      t->setTextString(text);
      t->setHeight(context->TextHeight);
      t->setRotation(context->TextRotation);
      t->setWidthFactor(context->TextWidth / double(length) / context->TextHeight);
      made = t;
      break;
    }
    case DOFUNC_Polyline: {
      if (!context->Polyline) break;
      VdDbPolyline *polyline = nullptr;
      // Has to come before the test of Closed below, which it sets for a polyline whose last
      // vertex lies on its first.
      BuildHostPolyline(context, &polyline, context->ZOffset);
      if (!polyline) break;
      const bool filled = context->Filled || StyleFillsAreas(context);
      // The hatch copies its boundary from the finished polyline and lies at the same ZOffset, so
      // outline and fill coincide. Two vertices or fewer enclose no area and get none.
      if (context->Closed && polyline->vertices().size() > 2 && filled)
        fill = NewSolidHatch(context, source, polyline, database);
      made = polyline;
      break;
    }
    default:
      break;
  }
  context->Kind = DOFUNC_None;
  SetExplodedEntityAttributes(context, source, made);
  // A caller that passes no place for a result does not want it, so it is deleted here rather than
  // leaked.
  if (entity) *entity = made;
  else delete made;
  if (hatch) *hatch = fill;
  else delete fill;
}

// ---- The callbacks -----------------------------------------------------------------------------------

int32_t HostDoWorldDraw(DoFuncData *context) { return HostDoDisplay(context, 1); }
// Differs from the world draw in the selection marker alone: 0 here, 1 there.
int32_t HostDoViewportDraw(DoFuncData *context) { return HostDoDisplay(context, 0); }

int32_t HostDoExplode(DoFuncData *context) {
  if (!context) return 0;
  if (ConstructionNotPlotted(context)) {
    context->Kind = DOFUNC_None;
    return 1;
  }
  auto *data = static_cast<ExplodeCallbackData *>(context->CallbackData);
  VdDbEntity *entity = nullptr;
  VdDbHatch *hatch = nullptr;
  HostExplodePrimitive(context, data ? data->Entity : nullptr, &entity, &hatch);
  // The outline is appended before its hatch, which fixes their order in the host's array. Without
  // callback data both are deleted by AppendExploded.
  AppendExploded(context, entity);
  AppendExploded(context, hatch);
  return 1;
}

int32_t HostDoOsnap(DoFuncData *context) {
  if (!context) return 0;
  auto *search = static_cast<OsnapSearchDetails *>(context->CallbackData);
  // The layer is looked up for each primitive, because it comes from the context and can differ
  // within one entity. Primitives on a layer that is off are passed over and the walk goes on.
  if (!search || OnLayerThatIsOff(context, search->Entity)) {
    context->Kind = DOFUNC_None;
    return 1;
  }
  switch (context->Kind) {
    case DOFUNC_Arc: {
      const double d = ArcSnapDistance(search, context->ArcCentre, context->ArcRadius);
      if (d < search->BestDistance)
        AcceptArc(search, d, context->ArcStartPoint, context->ArcMidPoint, context->ArcEndPoint, context->ArcCentre,
                  context->ArcRadius);
      break;
    }
    case DOFUNC_ArcSegment: {
      const double d = ArcSnapDistance(search, context->SegmentCentre, context->SegmentRadius);
      if (d < search->BestDistance)
        AcceptArc(search, d, context->SegmentStartPoint, context->SegmentMidPoint, context->SegmentEndPoint,
                  context->SegmentCentre, context->SegmentRadius);
      // The straight sides compete with the arc just accepted: a nearer one turns the result into
      // a line. The side from end to start is not tested, as the arc runs there.
      TestSegment(search, context->SegmentStartPoint, context->SegmentCorner1, true);
      TestSegment(search, context->SegmentCorner1, context->SegmentCorner2, true);
      TestSegment(search, context->SegmentCorner2, context->SegmentEndPoint, true);
      break;
    }
    case DOFUNC_Circle: {
      const double d = ArcSnapDistance(search, context->CircleCentre, context->CircleRadius);
      if (d < search->BestDistance) {
        search->BestDistance = d;
        search->FoundKind = OSNAP_Circle;
        search->Centre = context->CircleCentre;
        search->Radius = context->CircleRadius;
      }
      break;
    }
    case DOFUNC_Polyline:
      SnapPolyline(context, search);
      break;
    // Texts and other kinds offer nothing to snap to and leave the best find unchanged.
    default:
      break;
  }
  context->Kind = DOFUNC_None;
  return 1;
}
