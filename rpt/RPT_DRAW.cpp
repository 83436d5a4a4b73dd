/*
** Report drawing of paths (see RPT_DRAW.h).
**
** Every primitive is handed over with the context's primitive fields set and put back afterwards:
** polylines are built in the context's FirstLine and emitted through the single-line output, which
** empties nothing of the caller's; the unit number is set only for the length of one callback.
**
** Mended on purpose:
**   - A wheel's angle asin(d / |TC|) takes d / |TC| clamped to [-1, 1], and a centre of turn on the
**     wheel's pivot (|TC|^2 <= 1e-10) keeps the unit's angle on every unit, so neither NaN nor a
**     division by zero reaches the drawing.
**   - Spaced outlines are walked over the run being drawn only, so a path with several runs of one
**     direction does not draw every spaced outline once per run.
**   - A point that serves several discrete offsets is drawn once.
*/
#include "rpt/RPT_DRAW.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "drv/DRV_CUTIN.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_STEP.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_VertClear.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"
#include "inc/GlobalVariables.h"
#include "rpt/RPT_SHPOUTLN.h"
#include "rpt/RPT_drawAtbs.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Status flags of a point under which a unit's secondary steering is active.
constexpr uint32_t kSecondarySteeringActive = 0x1C000;
// A section not yet stepped.
// Axle steering flags: self-steering, the other locking rule, its forward and reverse direction bits.
constexpr uint32_t kAxleSelfSteering = 1, kAxleLockRule = 2, kAxleForwards = 8, kAxleReverse = 16;
// A centre of turn closer than this (squared) to a wheel's pivot turns nothing.
constexpr double kCentreOnPivotSqrd = 1e-10;
// Path-number labels: the longest spacing (internal units) and the text's proportions.
constexpr double kPathLabelSpacing = 33000000.0;
constexpr double kPathLabelHeightFactor = 3.0, kPathLabelWidthFactor = 0.8, kPathLabelCircleFactor = 1.2;
// Spaced drawing walking backwards starts a little short of a whole spacing.
constexpr double kBackwardSpacingStart = 0.99;

// The list heads and tails are null for an empty path, so callers test Points.Head or the returned
// point before using it.
PathPoint *FirstPoint(PathHeader *path) { return static_cast<PathPoint *>(path->Points.Head); }
PathPoint *LastPoint(PathHeader *path) { return static_cast<PathPoint *>(path->Points.Tail); }
PathSection *FirstSection(PathHeader *path) { return static_cast<PathSection *>(path->Sections.Head); }
// The point after p in its path; null at the end or for a point in no list (the working point).
PathPoint *NextPoint(PathPoint *p) { return p && p->Header.OwnerList ? NextRecord(p) : nullptr; }
// As with NextPoint, a point in no list has no predecessor. SteeredAxleAngle then takes its centre
// of turn from the neighbouring unit instead of from the step just made.
PathPoint *PreviousPoint(PathPoint *p) { return p && p->Header.OwnerList ? PrevRecord(p) : nullptr; }
// This goes by Header.Owner, not by OwnerList, so a point that is in no list still leads to its
// path as long as its Owner is set. Drawing at the working point depends on that.
PathHeader *PathOfPoint(const PathPoint *p) { return p ? static_cast<PathHeader *>(p->Header.Owner) : nullptr; }
// Where a run that ends before end stops: end's StartPoint, or the path's last point.
PathPoint *RunLastPoint(PathHeader *path, PathSection *end) {
  // A run shares its last point with the section that follows it, so the boundary point belongs to
  // the drawing of both runs.
  return end && end->StartPoint ? end->StartPoint : LastPoint(path);
}
// Index 0 picks the front location and any other value the rear one. Callers pass 0 for forward
// runs and 1 for reverse runs.
const sPoint &PathLocation(const PathPoint *p, int32_t index) {
  return index ? p->RearPathLocationPoint : p->FrontPathLocationPoint;
}
// The angle is in radians and z is carried over unchanged. A negative d goes the opposite way.
// From (10, 5) with d = 2 and angle pi/2 the result is (10, 7).
sPoint Along(const sPoint &p, double d, double angle) {
  return sPoint{p.x + d * std::cos(angle), p.y + d * std::sin(angle), p.z};
}
// Null stands for no vehicle and for an index outside 0 to NumberOfSpines - 1, so the negative
// unit codes of records also end here as "no unit".
SpineUnit *UnitOf(PathHeader *path, int32_t index) {
  SpineVehicle *v = path ? path->SpineVehicle : nullptr;
  return v && index >= 0 && index < v->NumberOfSpines ? &SpineVehicleUnits(v)[index] : nullptr;
}

// Hands the primitive already set in the context to the callback with the unit number of unitIndex.
int32_t EmitPrimitive(DoFuncData *context, int32_t unitIndex) {
  // The callback sees units counted from 1, with 0 for a primitive that belongs to no unit.
  // Without a callback the primitive counts as drawn, so walks go on.
  context->UnitNumber = unitIndex >= 0 ? unitIndex + 1 : 0;
  const int32_t status = context->Callback ? context->Callback(context) : 1;
  context->UnitNumber = 0;
  return status;
}

// Emits the context's FirstLine as one open polyline (fill as given) and empties it.
int32_t EmitFirstLine(DoFuncData *context, int32_t fill, int32_t unitIndex) {
  // Filled and Closed belong to the caller and are saved here, since the line must go out open
  // whatever was set before. The vertices are dropped whatever the status, so the next line can
  // start from an empty FirstLine.
  const int32_t filled = context->Filled, closed = context->Closed;
  context->Filled = fill;
  context->Closed = 0;
  context->UnitNumber = unitIndex >= 0 ? unitIndex + 1 : 0;
  const int32_t status = DrawSingleLine(context, 0, nullptr, nullptr);
  context->UnitNumber = 0;
  context->Filled = filled;
  context->Closed = closed;
  DropsPLineVertexList(&context->FirstLine);
  return status;
}

// The x of axle (of a unit's front or rear table) that steering measures from the cut-in point.
double AxlePosition(const SpineUnit &unit, const SpineAxle &axle, bool front) {
  // These types carry their own offset, while the remaining types stand at the pivot of the unit's
  // front or rear set. A bogie of 3 axles spaced 1.3 with offset 4 and pivot offset 0 has its
  // centre at 2 * 1.3 / 2 + 4 = 5.3.
  switch (axle.Type) {
    case -32: case -31: case -29: case -23: case -21:
      return axle.Offset.x;
    case -30:  // a tandem bogie: its centre
      return (axle.TotalBogieAxles - 1) * axle.BogieAxleSpacing / 2.0 + axle.Offset.x + axle.BogiePivotOffset;
    default:
      return front ? unit.FrontAxlePivotOffset : unit.RearAxlePivotOffset;
  }
}
// Half the width over which a linked axle's wheels spread (0 for bogies and type -22).
double AxleHalfSpread(const SpineAxle &axle) {
  // The outer edge of the tyre counts, not its centre: a track of 2.0 with tyres 0.3 wide gives
  // 1.15. The track's sign is ignored.
  if (axle.Type == -30 || axle.Type == -22) return 0.0;
  return (std::fabs(axle.Track) + axle.TyreWidth) / 2.0;
}

// The angle (radians) by which the wheels of axle index (1-based over front then rear axles) of unit u
// at point P stand: the unit's angle when locked, the bogie angle of a bogie set, else perpendicular to
// the line from the pivot T to the unit's centre of turn.
double SteeredAxleAngle(PathHeader *path, PathPoint *P, int32_t u, int32_t index, const sPoint &T) {
  // The steps run from the simple to the costly: a locked axle or a bogie set returns at once,
  // then the unit's centre of turn C is found, then the wheel's angle from C, and last the
  // reductions for friction and for the linked-wheel limit. Each case without a usable centre
  // falls back to the unit's own angle.
  SpineVehicle *v = path->SpineVehicle;
  const SpineUnit &unit = SpineVehicleUnits(v)[u];
  UnitLocation *locations = PathPointUnits(P);
  const UnitLocation &R = locations[u];
  const bool front = index <= unit.TotalAxlesFront;
  // Rear axles follow the front ones in the index, and both tables are used from slot 1. With 2
  // front axles, index 3 is rear slot 1.
  const int32_t slot = front ? index : index - unit.TotalAxlesFront;
  // An index outside the tables stands with the unit, which also keeps the table reads below in
  // range.
  if (slot < 1 || slot >= kSpineAxleSlots || (!front && slot > unit.TotalAxlesRear)) return R.Angle;
  const SpineAxle &axle = front ? unit.FrontAxles[slot] : unit.RearAxles[slot];
  const int32_t direction = GetPointDirection(path, nullptr, P);
  const uint32_t directionBit = direction ? kAxleReverse : kAxleForwards;
  bool locked = false;
  // The two rules read the direction bits in opposite senses. Self-steering axles turn only in
  // directions whose bit is set, so flags 1 + 8 steer forwards and lock in reverse. Under the
  // other rule a set bit locks, so 2 + 16 also steers forwards and locks in reverse.
  if (axle.Flags & kAxleSelfSteering) locked = !(axle.Flags & directionBit);
  else if (axle.Flags & kAxleLockRule) locked = (axle.Flags & directionBit) != 0;
  if (locked) return R.Angle;
  // The bogie angles are held relative to the unit, so the unit's angle is added to get a drawing
  // angle.
  if (front && unit.AxleClassificationFront == -1) return R.FrontBogieAngle + R.Angle;
  if (!front && unit.AxleClassificationRear == -1) return R.RearBogieAngle + R.Angle;

  const bool steered = u == v->SteeredSpineUnit;
  // The steered unit is never treated as secondary, even with the status flags set, because its
  // turn comes from the physical steering angle.
  const bool secondary = !steered && (P->StatusFlags & kSecondarySteeringActive) && unit.MaxVirtualSecondarySteeringAngle != 0.0;
  // The neighbour whose angle with this unit turns it: the unit ahead behind the steered unit, else the
  // one behind.
  const int32_t count = v->NumberOfSpines;
  // With SteeredSpineUnit 1, unit 0 looks at unit 1 and unit 2 also looks at unit 1. A steered
  // unit 0 gets n = -1 and so has no neighbour.
  const int32_t n = (v->SteeredSpineUnit >= 0 && u < v->SteeredSpineUnit) ? u + 1 : u - 1;
  const bool hasNeighbour = n >= 0 && n < count;
  double cutin = R.EFCutInPtOffset;
  // With a limit on the linked wheels the stored cut-in offset is only the starting value, and
  // CutinOffset may replace it for the present articulation. For an unsteered unit the
  // articulation is the lower-numbered unit's angle less the higher-numbered one's, whichever side
  // the neighbour is on, so its sign keeps one meaning.
  if (unit.LinkedWheelAngleLimited) {
    PathSection *section = P->Section;
    // The point's own model wins, and the path's first model stands in when the point has none.
    PathModel *model = P->Model ? P->Model : static_cast<PathModel *>(path->Models.Head);
    const double articulation =
        steered ? P->PhysicalSteeringAngle
                : (hasNeighbour ? ReducedAngle(n < u ? locations[n].Angle - R.Angle : R.Angle - locations[n].Angle) : 0.0);
    CutinOffset(&unit, ModelDirectionSpeed(model, direction), model, section ? section->RequestedRearSteering : 0.0,
                &cutin, articulation, 1);
  }
  // E is the cut-in point on the unit's axis. For the steered and secondary cases C is laid off
  // square to the axis from here, and the linked-wheel limit measures its radius from here.
  const sPoint E = Along(R.Point, cutin, R.Angle);
  sPoint C{};
  if (steered) {
    // A zero angle means driving straight: the tangent below would be zero and the centre
    // infinitely far away.
    if (P->PhysicalSteeringAngle == 0.0) return R.Angle;
    // The turning radius is the wheelbase over the tangent of the steering angle: 5 over tan(0.2)
    // gives about 24.7. A positive angle puts C on the R.Angle - pi/2 side, and a negative one
    // makes the distance negative and so puts C on the other side.
    C = Along(E, std::fabs(cutin - unit.EFSteeredAxleOffset) / std::tan(P->PhysicalSteeringAngle), R.Angle - GEN_HALF_PI);
  } else if (secondary) {
    if (P->VirtualSecondarySteeringAngle == 0.0) return R.Angle;
    C = Along(E, unit.EFAxleOffset / std::tan(P->VirtualSecondarySteeringAngle), R.Angle - GEN_HALF_PI);
  } else {
    // Two units at the same angle are in line and have no centre of turn between them.
    if (!hasNeighbour || ReducedAngle(locations[n].Angle - R.Angle) == 0.0) return R.Angle;
    PathPoint *previous = PreviousPoint(P);
    if (previous) {
      // With a point before this one, C comes from how the unit moved between the two points. A
      // nonzero return means no centre was found, and the wheels then stand with the unit.
      if (CalcCenterOfTurn(cutin, &PathPointUnits(previous)[u], &R.Point, &C) != 0) return R.Angle;
    } else {
      // At the path's first point there is no movement to go by, so C is where the perpendiculars
      // through the two units' cut-in points cross.
      const sPoint En = Along(locations[n].Point, locations[n].EFCutInPtOffset, locations[n].Angle);
      if (CalcBearingsIntersectionPt(&E, R.Angle + GEN_HALF_PI, &En, locations[n].Angle + GEN_HALF_PI, &C) != 0)
        return R.Angle;
    }
  }
  if (secondary) {
    // The bearing from the datum to C is mirrored about the unit's axis: with the unit at 0 and C
    // at bearing 1.47 the result is pi/2 - 1.47, about 0.10. The pivot T plays no part, and the
    // return comes before the friction and linked-wheel reductions.
    double a = R.Angle + GEN_HALF_PI - (CalcAngle(&R.Point, &C) - R.Angle);
    if (u + 1 <= count && SideOfLine(&C, &R.Point, &locations[u + 1].Point) < 0) a += GEN_PI;
    return ReducedAngle(modAngle(a));
  }
  const double tc2 = (C.x - T.x) * (C.x - T.x) + (C.y - T.y) * (C.y - T.y);
  if (tc2 <= kCentreOnPivotSqrd) return R.Angle;
  // C lies square to the axis at the cut-in point, so the distance d along the axis over |TC| is
  // the sine of the wheel's angle. With d = 5 and |TC| = 25 the wheel turns asin(0.2), about
  // 0.201. An axle at the cut-in point gets 0.
  const double d = cutin - AxlePosition(unit, axle, front);
  double w = std::asin(std::clamp(d / std::sqrt(tc2), -1.0, 1.0));
  // Friction takes its share of the turn away: a factor of 0.25 leaves 75 percent, and a factor of
  // 1 keeps the wheel in line with the unit.
  if ((axle.Flags & kAxleSelfSteering) && (axle.Flags & directionBit)) w *= 1.0 - axle.FrictionFactor;
  // The linked set is the one opposite the steered end: the rear axles normally, the front axles
  // on a rear-steered unit.
  const bool linkedSet = unit.RearSteered ? front : !front;
  if (unit.LinkedWheelAngleLimited && linkedSet) {
    // A is the sharpest angle needed in the set, taken at the tyre edge nearest to C. With C 10
    // from E, a half spread of 1.15 and an axle 3 from the cut-in point it is atan(3 / 8.85),
    // about 0.327. If C lies within the spread of some axle, A stays at pi/2.
    const double ec = std::hypot(C.x - E.x, C.y - E.y);
    double A = GEN_HALF_PI;
    if (ec != 0.0) {
      double largest = 0.0;
      bool unbounded = false;
      const int32_t axles = front ? unit.TotalAxlesFront : unit.TotalAxlesRear;
      for (int32_t i = 1; i <= axles && i < kSpineAxleSlots; ++i) {
        const SpineAxle &x = front ? unit.FrontAxles[i] : unit.RearAxles[i];
        const double room = ec - AxleHalfSpread(x);
        if (room <= 0.0) unbounded = true;
        else largest = std::max(largest, std::fabs(AxlePosition(unit, x, front) - cutin) / room);
      }
      if (!unbounded) A = std::atan(largest);
    }
    // Every axle of the set is scaled by the same ratio rather than cut off on its own, so their
    // angles keep their proportions. With a limit of 0.25 and A = 0.327, w shrinks to about 76
    // percent.
    if (A > unit.MaxLinkedWheelAngle && A > 0.0) w *= unit.MaxLinkedWheelAngle / A;
  }
  // So far w carries only the size of the turn and the side of the cut-in point on which the axle
  // lies. The side of C gives the final sign: from the steering angle for the steered unit, from
  // the geometry for the others.
  if (steered) return P->PhysicalSteeringAngle > 0.0 ? R.Angle + w : R.Angle - w;
  return SideOfLine(&C, &R.Point, &E) >= 0 ? R.Angle - w : R.Angle + w;
}

// The rotation (radians) of a record of axle index a on unit u whose base lies baseLength from the
// datum, pivot T.
double RecordRotation(PathHeader *path, PathPoint *P, int32_t u, int32_t a, double baseLength, const sPoint &T) {
  const SpineVehicle *v = path->SpineVehicle;
  const SpineUnit &unit = SpineVehicleUnits(path->SpineVehicle)[u];
  const UnitLocation &R = PathPointUnits(P)[u];
  // These codes turn rigidly with the unit. Code -4 is dealt with by CalculateReportVertexFrame
  // before it gets here.
  if (a == -1 || a == -3 || a == 0 || a < -4) return R.Angle;
  // A record based on the datum itself has no wheel pivot away from it, so it takes the steering
  // or bogie angle directly instead of going through a centre of turn.
  if (a == -2 || baseLength == 0.0) {
    if (u == v->SteeredSpineUnit)
      return unit.RearSteered ? R.Angle - P->PhysicalSteeringAngle : R.Angle + P->PhysicalSteeringAngle;
    // Code -2 is below any axle count, so on an unsteered unit it takes this front branch.
    if (a <= unit.TotalAxlesFront) return unit.AxleClassificationFront == -1 ? R.FrontBogieAngle + R.Angle : R.Angle;
    return unit.AxleClassificationRear == -1 ? R.RearBogieAngle + R.Angle : R.Angle;
  }
  return SteeredAxleAngle(path, P, u, a, T);
}

// The unit angle a record turns with (0 without a unit).
double RecordUnitAngle(PathPoint *P, int32_t unit) {
  // Arcs need this because their start and end angles are stored relative to the unit, while their
  // points are placed separately.
  PathHeader *path = PathOfPoint(P);
  return UnitOf(path, unit) ? PathPointUnits(P)[unit].Angle : 0.0;
}

// Places one polar point of a record.
sPoint PlaceRecordPoint(PathPoint *P, const ShapeOutlineHead &head, const sPolarPoint &local) {
  sPoint out{};
  CalculateReportVertexLocation(P, &head.BasePoint, head.AxleIndex, head.HeightIndex, head.UnitIndex, &local, &out);
  return out;
}

// Whether a record with symbol flags is drawn at P.
bool SymbolDrawnAt(PathHeader *path, PathPoint *P, uint32_t symbolFlags) {
  // No flags means drawn everywhere. A point without a section needs bit 8 and is then judged by
  // the path's first section. Bit 2 asks for forwards and bit 4 for reverse; bit 2 is tested
  // first, so with both set only forwards counts.
  if (!symbolFlags) return true;
  if (!P->Section && !(symbolFlags & 8)) return false;
  const PathSection *section = P->Section ? P->Section : FirstSection(path);
  if (symbolFlags & 2) return !section || section->Direction == 0;
  if (symbolFlags & 4) return section && section->Direction == 1;
  return false;
}

// Vertices are placed from the last to the first, all with the head's unit, and go out as one
// line. Both context lines are emptied first because anything left in them would join the new one.
// A failed Add empties the line again and returns -1.
int32_t DrawPolyLineRecord(DoFuncData *context, PathPoint *P, ShapePolyLine *record) {
  DropsPLineVertexList(&context->FirstLine);
  DropsPLineVertexList(&context->SecondLine);
  ShapePolyLineVertex *vertices = PolyLineVertices(record);
  for (int32_t i = record->VertexCount - 1; i >= 0; --i) {
    const sPoint p = PlaceRecordPoint(P, record->Head, vertices[i].Polar);
    if (!context->FirstLine.Add(&p, 0.0, 0, 0, nullptr)) {
      DropsPLineVertexList(&context->FirstLine);
      return -1;
    }
  }
  return EmitFirstLine(context, record->FillFlag, record->Head.UnitIndex);
}

int32_t DrawLabelRecord(DoFuncData *context, PathHeader *path, PathPoint *P, ShapeLabel *label) {
  const ShapeOutlineHead &head = label->Head;
  double rotation = 0.0;
  // An axle index of -3 keeps the label free of the unit's turn, so only the label's own angle and
  // the half turn count.
  if (head.AxleIndex == -3) rotation = GEN_PI;
  else if (UnitOf(path, head.UnitIndex)) rotation = PathPointUnits(P)[head.UnitIndex].Angle + GEN_PI;
  rotation = modAngle(rotation + label->Angle);
  sPoint c1 = PlaceRecordPoint(P, head, label->Corner1), c2 = PlaceRecordPoint(P, head, label->Corner2);
  const char16_t *text = label->Text;
  // Text leaning more than a quarter turn would read upside down, so it is turned by pi, its
  // corners change places and the text for the turned position is used. An angle of 2.5 becomes
  // 2.5 + pi, which is about -0.64 once a full turn is taken off.
  if (std::fabs(rotation) > GEN_HALF_PI) {
    rotation = modAngle(rotation + GEN_PI);
    std::swap(c1, c2);
    text = label->TurnedText;
  }
  char16_t shown[kShapeLabelChars];
  SubstituteLabelFields(context, P->Section, P, text, shown, kShapeLabelChars);
  context->Kind = DOFUNC_Text;
  context->TextPosition = c1;
  context->TextCorner = c2;
  context->TextHeight = label->Height;
  context->TextWidth = label->Width;
  context->TextRotation = rotation;
  context->TextFlags = label->LabelFlags;
  context->Text = shown;
  const int32_t status = EmitPrimitive(context, head.UnitIndex);
  // The text lives in a local buffer, so the context must not keep the pointer after the return.
  context->Text = nullptr;
  context->TextFlags = 0;
  return status;
}

// Draws one outline record at P (records with a ModeFlag give loci and are not drawn here).
int32_t DrawOutlineRecord(DoFuncData *context, PathHeader *path, PathPoint *P, void *record) {
  ShapeOutlineHead &head = *OutlineRecordHead(record);
  // Returning 1 lets the record loop go on; DrawSectionRunOutlines traces the polylines among
  // these records through DrawShapePolyLineLoci.
  if (head.ModeFlag != 0) return 1;
  switch (RecordHeader(record)->StructID) {
    case STRUCTID_ShapePolyLine:
      return DrawPolyLineRecord(context, P, static_cast<ShapePolyLine *>(record));
    case STRUCTID_ShapeCircle: {
      auto *circle = static_cast<ShapeCircle *>(record);
      context->Kind = DOFUNC_Circle;
      context->CircleCentre = PlaceRecordPoint(P, head, circle->Centre);
      context->CircleRadius = circle->Radius;
      return EmitPrimitive(context, head.UnitIndex);
    }
    case STRUCTID_ShapeArc: {
      auto *arc = static_cast<ShapeArc *>(record);
      // Adding the unit's angle brings the stored arc angles into the drawing, and modAngle folds
      // the sums back into one turn.
      const double turn = RecordUnitAngle(P, head.UnitIndex);
      context->Kind = DOFUNC_Arc;
      context->ArcRadius = arc->Radius;
      context->ArcCentre = PlaceRecordPoint(P, head, arc->Centre);
      context->ArcStartPoint = PlaceRecordPoint(P, head, arc->StartPoint);
      context->ArcMidPoint = PlaceRecordPoint(P, head, arc->MidPoint);
      context->ArcEndPoint = PlaceRecordPoint(P, head, arc->EndPoint);
      context->ArcStartAngle = modAngle(arc->StartAngle + turn);
      context->ArcEndAngle = modAngle(arc->EndAngle + turn);
      return EmitPrimitive(context, head.UnitIndex);
    }
    case STRUCTID_ShapeLabel:
      return DrawLabelRecord(context, path, P, static_cast<ShapeLabel *>(record));
    case STRUCTID_ShapeStretchLine: {
      // Outside the hidden testing mode a stretch line is passed over and still counts as drawn,
      // so the records after it appear.
      if (!gGlobals || !gGlobals->HiddenTestingMode) return 1;
      auto *line = static_cast<ShapeStretchLine *>(record);
      context->Kind = DOFUNC_StretchLine;
      context->StretchType = line->StretchType;
      context->StretchStart = PlaceRecordPoint(P, head, line->End1);
      context->StretchEnd = PlaceRecordPoint(P, head, line->End2);
      return EmitPrimitive(context, head.UnitIndex);
    }
    case STRUCTID_ShapeArcSegment: {
      // Points in order: centre, start, middle, end, first and second corner of the chord.
      auto *segment = static_cast<ShapeArcSegment *>(record);
      const double turn = RecordUnitAngle(P, head.UnitIndex);
      context->Kind = DOFUNC_ArcSegment;
      context->SegmentRadius = segment->Radius;
      context->SegmentStartAngle = modAngle(segment->StartAngle + turn);
      context->SegmentEndAngle = modAngle(segment->EndAngle + turn);
      context->SegmentCentre = PlaceRecordPoint(P, head, segment->Points[0]);
      context->SegmentStartPoint = PlaceRecordPoint(P, head, segment->Points[1]);
      context->SegmentMidPoint = PlaceRecordPoint(P, head, segment->Points[2]);
      context->SegmentEndPoint = PlaceRecordPoint(P, head, segment->Points[3]);
      context->SegmentCorner1 = PlaceRecordPoint(P, head, segment->Points[4]);
      context->SegmentCorner2 = PlaceRecordPoint(P, head, segment->Points[5]);
      return EmitPrimitive(context, head.UnitIndex);
    }
    default:
      return 1;
  }
}

// Draws at P and at every point after it up to and including last (forwards), or down from P to and
// including last (backwards), with the accumulator.
int32_t WalkSpaced(DoFuncData *context, ShapeOutlines *outlines, PathPoint *from, PathPoint *last, bool forwards,
                   int32_t direction, double accumulator) {
  // The accumulator is this walk's own copy, so one walk cannot shift the spacing of another. The
  // point is drawn before the test for last, so a walk with from equal to last handles that point
  // once. A last that is never met lets the walk run to the end of the list.
  for (PathPoint *p = from; p; p = forwards ? NextPoint(p) : PreviousPoint(p)) {
    const int32_t status = CalculateShapePolyLine(context, outlines, p, direction, &accumulator);
    if (status != 1) return status;
    if (p == last) break;
  }
  return 1;
}
// d less the whole spacings it holds (trunc toward zero).
double SpacingRemainder(double d, double s) { return d - double(int64_t(d / s)) * s; }

int32_t DrawSpacedRun(DoFuncData *context, ShapeOutlines *outlines, PathHeader *path, PathSection *first,
                      PathSection *end, int32_t direction) {
  const double s = context->SpacingDistance;
  // Written as a negated comparison so that a spacing that is not a number is turned away along
  // with zero and negative ones.
  if (!(s > 0.0) || !context->SpacedMode || !path->Points.Head) return 1;
  PathSection *current = path->CurrentDragSection;
  // While the path is dragged the stretches come from the dragged section instead of the run:
  // forwards over the section after the following one's start, then backwards from that start to
  // the dragged section.
  if (path->HostData.BeingDragged && current && current->StartPoint) {
    PathSection *following = NextRecord(current);
    PathPoint *forwardFrom, *forwardTo;
    if (following && following->StartPoint) {
      PathSection *after = NextRecord(following);
      forwardFrom = NextPoint(following->StartPoint);
      forwardTo = after && after->StartPoint ? after->StartPoint : LastPoint(path);
    } else {
      forwardFrom = NextPoint(current->StartPoint);
      forwardTo = LastPoint(path);
    }
    if (forwardFrom) {
      const double d = forwardFrom->DistanceFromStartofPathInDU;
      const int32_t status = WalkSpaced(context, outlines, forwardFrom, forwardTo, true, direction, SpacingRemainder(d, s));
      if (status != 1) return status;
    }
    // If both sections start at the same point there is no stretch between them to walk back over.
    if (following && following->StartPoint && following->StartPoint != current->StartPoint) {
      PathPoint *from = following->StartPoint;
      const double d = from->DistanceFromStartofPathInDU;
      PathPoint *to = NextPoint(current->StartPoint);
      if (!to) return 1;
      return WalkSpaced(context, outlines, from, to, false, direction, kBackwardSpacingStart * s - SpacingRemainder(d, s));
    }
    return 1;
  }
  PathPoint *from = RunLastPoint(path, end);
  // A missing first section, or one without a start point, lets the walk go back to the path's
  // first point.
  PathPoint *to = first && first->StartPoint ? first->StartPoint : FirstPoint(path);
  const double d = from->DistanceFromStartofPathInDU;
  // The starting value keeps outlines near whole spacings from the path's start. With d = 23 and s
  // = 5 it is 4.95 - 3 = 1.95, so the first outline comes after about 3 more units, close to
  // distance 20.
  return WalkSpaced(context, outlines, from, to, false, direction, kBackwardSpacingStart * s - SpacingRemainder(d, s));
}

// The path's working point set up as section's with every unit's datum at at.
PathPoint *WorkingPointAt(PathHeader *path, PathSection *section, const sPoint &at) {
  // There is one working point per path, so each call overwrites the pose of the one before and
  // the result must be drawn at once. The section and model are set because the direction test and
  // the steering read them; the unit angles stay as they were. The loop includes the count itself,
  // as there is one more location than units.
  PathPoint *w = path->WorkingPoint;
  if (!w) return nullptr;
  w->Section = section;
  w->Model = section->Model;
  UnitLocation *u = PathPointUnits(w);
  for (int32_t i = 0; i <= PathUnitCount(path); ++i) u[i].Point = at;
  return w;
}

// Whether section opens a model other than the path's first one and has a section before it.
bool OpensLaterModel(PathHeader *path, PathSection *section) {
  // The first section and a section without a model never count.
  PathSection *previous = PrevRecord(section);
  return previous && section->Model && section->Model != path->Models.Head && previous->Model != section->Model;
}

// The polyline of the run's path line.
int32_t AddRunLine(DoFuncData *context, PathHeader *path, PathSection *first, PathSection *end) {
  // Forward runs follow the front location and reverse runs the rear one. Both end points are
  // included, and the caller must have checked that first has a start point.
  PathPoint *from = first->StartPoint, *to = RunLastPoint(path, end);
  const int32_t index = first->Direction ? 1 : 0;
  for (PathPoint *p = from; p; p = NextPoint(p)) {
    if (!context->FirstLine.Add(&PathLocation(p, index), 0.0, 0, 0, nullptr)) return -1;
    if (p == to) break;
  }
  return 1;
}

}  // namespace

// The result is never zero: a missing path or an unset factor gives 1, so distances pass through
// unscaled.
double ReportDistanceFactor(const PathHeader *path) {
  const double factor = path ? path->HostData.DBUnitToDwgDistanceFactor : 0.0;
  return factor != 0.0 ? factor : 1.0;
}

// The StructID is checked before the cast because the current object need not be a path. The
// drawing functions take null as nothing to draw.
PathHeader *ReportContextPath(const DoFuncData *context) {
  if (!context || !context->CurrentObject) return nullptr;
  if (RecordHeader(context->CurrentObject)->StructID != STRUCTID_PathHeader) return nullptr;
  return static_cast<PathHeader *>(context->CurrentObject);
}

// The line is built in a local polyline, so a FirstLine that a caller is still filling is left
// alone. An aborted run returns 0 and a missing end point -1.
int32_t DrawReportLine(DoFuncData *context, const sPoint *a, const sPoint *b) {
  if (!context || context->Aborted) return 0;
  if (!a || !b) return -1;
  sPLine line;
  if (!line.Add(a, 0.0, 0, 0, nullptr) || !line.Add(b, 0.0, 0, 0, nullptr)) {
    DropsPLineVertexList(&line);
    return -1;
  }
  sPLine *current = context->Polyline;
  const int32_t offset = context->OffsetLines;
  context->Polyline = &line;
  context->Filled = 0;
  context->OffsetLines = 0;
  context->Closed = 0;
  context->Kind = DOFUNC_Polyline;
  ++context->LineCounter;
  const int32_t status = context->Callback ? context->Callback(context) : 1;
  // The context must stop pointing at the local line before it goes out of scope.
  context->Polyline = current;
  context->OffsetLines = offset;
  DropsPLineVertexList(&line);
  return status;
}

// The most specific source wins: the given section, then the point's own, then the path's first
// section. With none of them the direction is 0, forwards.
int32_t GetPointDirection(PathHeader *path, const PathSection *section, const PathPoint *point) {
  if (section) return section->Direction;
  if (point && point->Section) return point->Section->Direction;
  const PathSection *first = path ? FirstSection(path) : nullptr;
  return first ? first->Direction : 0;
}

int32_t CalculateReportVertexLocation(PathPoint *point, const sPolarPoint *base, int32_t axleIndex, int32_t heightIndex,
                                      int32_t unit, const sPolarPoint *local, sPoint *out) {
  if (!out) return -1;
  *out = sPoint{0.0, 0.0, 0.0};
  PathHeader *path = PathOfPoint(point);
  if (!point || !base || !local || !path) return -1;
  // Unit -2 hangs the record on the drag marker. The base is ignored and nothing turns with a
  // vehicle.
  if (unit == -2) {
    *out = Along(path->DragMarkerLocation, local->length, local->angle);
    out->z = 0.0;
    return 1;
  }
  if (unit < 0) {
    // No unit: the record's own coordinates.
    const sPoint T = Along(sPoint{0.0, 0.0, 0.0}, base->length, base->angle);
    *out = Along(T, local->length, local->angle);
    out->z = 0.0;
    return 1;
  }
  // The work is split in two: the frame holds the pivot and rotation shared by a whole record, and
  // placing a single vertex in it is cheap. A caller with many vertices of one record can build
  // the frame once.
  ReportVertexFrame frame;
  if (CalculateReportVertexFrame(point, base, axleIndex, unit, &frame) != 1) return -1;
  *out = PlaceInReportVertexFrame(frame, heightIndex, *local);
  return 1;
}

int32_t CalculateReportVertexFrame(PathPoint *point, const sPolarPoint *base, int32_t axleIndex, int32_t unit,
                                   ReportVertexFrame *frame) {
  PathHeader *path = PathOfPoint(point);
  if (!point || !base || !frame || !path || !UnitOf(path, unit)) return -1;
  const UnitLocation &R = PathPointUnits(point)[unit];
  // The frame points into the point's own unit locations, so it must not be used after the point
  // has moved or gone.
  frame->R = &R;
  // Code -4 pivots on the unit's cut-in point and ignores the base.
  if (axleIndex == -4) {
    frame->T = Along(R.Point, R.EFCutInPtOffset, R.Angle);
    frame->rotation = R.Angle;
  } else {
    // The base is polar about the unit's datum and relative to its angle. The rotation then turns
    // the local points about T, not about the datum.
    frame->T = Along(R.Point, base->length, R.Angle + base->angle);
    frame->rotation = RecordRotation(path, point, unit, axleIndex, base->length, frame->T);
  }
  return 1;
}

sPoint PlaceInReportVertexFrame(const ReportVertexFrame &frame, int32_t heightIndex, const sPolarPoint &local) {
  sPoint out = Along(frame.T, local.length, frame.rotation + local.angle);
  // Height indices 0 to 4 shift the point sideways, square to the unit, by the adjustment held for
  // that height. Other values, such as -1, leave it where it is. The result is always flat, with z
  // = 0.
  if (heightIndex >= 0 && heightIndex <= 4)
    out = Along(out, frame.R->AxleHeightAdjustment[heightIndex], frame.R->Angle + GEN_HALF_PI);
  out.z = 0.0;
  return out;
}

// The unit comes from the vertex, not from the record's head, so the vertices of one polyline can
// follow different units.
int32_t CalculateOutlineVertexPoint(PathPoint *point, ShapePolyLine *polyline, int32_t index, sPoint *out) {
  if (!point || !polyline || !out || index < 0 || index >= polyline->VertexCount) return -1;
  const ShapePolyLineVertex &v = PolyLineVertices(polyline)[index];
  const ShapeOutlineHead &head = polyline->Head;
  return CalculateReportVertexLocation(point, &head.BasePoint, head.AxleIndex, head.HeightIndex, v.VertexUnit, &v.Polar,
                                       out) == 1 ? 1 : -1;
}

int32_t CalculateShapePolyLine(DoFuncData *context, ShapeOutlines *outlines, PathPoint *point, int32_t direction,
                               double *accumulator) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = PathOfPoint(point);
  if (!point || !path) return 1;
  // The step is added before the direction is tested, so points of the other direction still use
  // up spacing. With a spacing of 5, 4.2 carried in and a step of 1.5, the sum 5.7 draws here and
  // carries 0.7 on. At most one outline is drawn per point. A null accumulator draws without any
  // spacing.
  if (context->SpacedMode && accumulator) {
    *accumulator += point->StepLengthInDU;
    if (*accumulator < context->SpacingDistance) return 1;
    *accumulator -= context->SpacingDistance;
  }
  // direction is a mask: 1 for forwards, 2 for reverse, 3 for both. A section with direction -1
  // passes any mask, and a point without a section counts as forwards.
  if (point->Section) {
    const int32_t d = point->Section->Direction;
    if (!((d == 0 && (direction & 1)) || (d == 1 && (direction & 2)) || d == -1)) return 1;
  } else if (!(direction & 1)) {
    return 1;
  }
  // These two kinds draw themselves and need no outlines, so they are handled before the test for
  // missing outlines.
  const int32_t kind = SubReportKind(context->SubReport);
  if (kind == STRUCTID_SubReport_ServiceReport) return DrawServiceReportAttributes(context, context->SubReport, point);
  if (kind == STRUCTID_SubReport_SightLines) return DrawSightReport(context, context->SubReport, nullptr, nullptr, point);
  if (!outlines) return 1;
  PathPoint *P = point;
  // Mode 2 draws between two points at the exact spacing instead of at the nearest step. With 0.7
  // left of a step of 1.5 the fraction is about 0.47. A step of zero length is excluded because of
  // the division, and if no point can be made the real one is used.
  if (context->SpacedMode == 2 && accumulator && point->StepLengthInDU != 0.0) {
    P = CalculateIntermediatePPt(path, PreviousPoint(point), point, *accumulator / point->StepLengthInDU);
    if (!P) P = point;
  }
  int32_t status = 1;
  for (void *record = outlines->Records.Head; record && status == 1; record = RecordHeader(record)->Next) {
    const ShapeOutlineHead &head = *OutlineRecordHead(record);
    // One shared bit is enough to leave the record out.
    if (head.ExcludeMask & context->ShapeExclusionMask) continue;
    if (!SymbolDrawnAt(path, P, head.SymbolFlags)) continue;
    status = DrawOutlineRecord(context, path, P, record);
  }
  // The callback may abort in the middle of a record, and 0 then takes precedence over any status.
  if (context->Aborted) return 0;
  return status;
}

int32_t DrawShapePolyLineLoci(DoFuncData *context, ShapePolyLine *polyline, PathSection *first, PathSection *end) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = ReportContextPath(context);
  if (!path || !polyline || !first || !first->StartPoint) return 1;
  PathPoint *to = RunLastPoint(path, end);
  ShapePolyLineVertex *vertices = PolyLineVertices(polyline);
  // Each vertex gets a line of its own through every point of the run. Only vertices whose SameAs
  // is -1 are traced.
  for (int32_t i = polyline->VertexCount - 1; i >= 0; --i) {
    if (vertices[i].SameAs != -1) continue;
    DropsPLineVertexList(&context->FirstLine);
    DropsPLineVertexList(&context->SecondLine);
    for (PathPoint *p = first->StartPoint; p; p = NextPoint(p)) {
      sPoint at;
      // A point at which the vertex cannot be placed is left out and the line joins its
      // neighbours. Only a failed Add stops the trace.
      if (CalculateOutlineVertexPoint(p, polyline, i, &at) == 1 && !context->FirstLine.Add(&at, 0.0, 0, 0, nullptr)) {
        DropsPLineVertexList(&context->FirstLine);
        return -1;
      }
      if (p == to) break;
    }
    const int32_t status = EmitFirstLine(context, 0, polyline->Head.UnitIndex);
    if (context->Aborted) return 0;
    if (status != 1) return status;
  }
  return 1;
}

int32_t DrawPathNumberLabel(DoFuncData *context, PathPoint *point, int32_t locationIndex) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = ReportContextPath(context);
  if (!path || !point || context->PathPreview) return 1;
  char16_t text[kShapeLabelChars];
  SubstituteLabelFields(context, nullptr, point, u"##HostData.ObjectNumber", text, kShapeLabelChars);
  const std::u16string shown(text);
  // Settings given in the context go before the path's own. With neither, the height is 0.
  const DrawingSettings *settings = context->DrawingSettings ? context->DrawingSettings : PathDrawingSettings(path);
  const double vehicleFactor = path->SpineVehicle && path->SpineVehicle->DBUToDUFactor != 0.0 ? path->SpineVehicle->DBUToDUFactor : 1.0;
  // A PathLabelHeight of 2 with a factor of 1 gives text 6 high, and two characters are taken as 6
  // * 2 * 0.8 = 9.6 wide. The box is then centred on the path point.
  const double h = (settings ? settings->PathLabelHeight : 0) * vehicleFactor * kPathLabelHeightFactor;
  const double w = h * double(shown.size()) * kPathLabelWidthFactor;
  const sPoint &at = PathLocation(point, locationIndex);
  context->Kind = DOFUNC_Text;
  context->TextPosition = sPoint{at.x - w / 2.0, at.y - h / 2.0, at.z};
  context->TextCorner = sPoint{at.x + w / 2.0, at.y + h / 2.0, at.z};
  context->TextHeight = h;
  context->TextWidth = w;
  context->TextRotation = 0.0;
  context->TextFlags = 0;
  context->Text = text;
  int32_t status = EmitPrimitive(context, -1);
  context->Text = nullptr;
  if (context->Aborted) return 0;
  // Only one or two characters get the circle. At height 6 its radius is 7.2, which holds the 9.6
  // by 6 box of two characters, while three would be 14.4 wide and reach past it at the corners.
  if (status != 1 || shown.size() >= 3) return status;
  context->Kind = DOFUNC_Circle;
  context->CircleCentre = at;
  context->CircleRadius = kPathLabelCircleFactor * h;
  status = EmitPrimitive(context, -1);
  return context->Aborted ? 0 : status;
}

int32_t DrawPathLineAndLabels(DoFuncData *context, PathSection *first, PathSection *end) {
  if (!context || context->Aborted) return 0;
  if (!context->AttributeSet) return -1;
  PathHeader *path = ReportContextPath(context);
  if (!path || !path->Points.Head) return 1;
  const uint32_t flags = context->AttributeSet->ReportFlags;
  // Bit 0x100 asks for labels and 0x200 for the line. With neither set the line is drawn, with
  // 0x100 alone only the labels, and with both set both.
  const bool line = (flags & 0x200) || !(flags & 0x100), labels = (flags & 0x100) != 0;
  PathPoint *start = first && first->StartPoint ? first->StartPoint : nullptr;
  // Without a start point the side is chosen by the direction of the path's first point.
  const int32_t index = start ? (first->Direction ? 1 : 0) : GetPointDirection(path, nullptr, FirstPoint(path)) ? 1 : 0;
  if (line) {
    DropsPLineVertexList(&context->FirstLine);
    DropsPLineVertexList(&context->SecondLine);
    if (start) {
      if (AddRunLine(context, path, first, end) != 1) {
        DropsPLineVertexList(&context->FirstLine);
        return -1;
      }
    } else if (!context->FirstLine.Add(&PathLocation(FirstPoint(path), index), 0.0, 0, 0, nullptr)) {
      return -1;
    }
    const int32_t status = EmitFirstLine(context, 0, -1);
    if (context->Aborted) return 0;
    if (status != 1) return status;
  }
  if (!labels) return 1;
  if (!start) return DrawPathNumberLabel(context, FirstPoint(path), index);
  PathPoint *to = RunLastPoint(path, end);
  // A run of a single point has no length to space labels along, so it gets one label at its
  // start.
  if (start == to || !NextPoint(start)) return DrawPathNumberLabel(context, start, index);
  double total = 0.0;
  // The start point's own step leads up to the run and is not part of it, so the sum begins with
  // the next point.
  for (PathPoint *p = NextPoint(start); p; p = NextPoint(p)) {
    total += p->StepLengthInDU;
    if (p == to) break;
  }
  const double L = kPathLabelSpacing * ReportDistanceFactor(path);
  // A run shorter than L gets two labels, at a quarter and three quarters of its length: a total
  // of 10 gives a spacing of 5 and thresholds of 2.5 and 7.5. A longer one starts at L / 2 and
  // goes on every L.
  const double spacing = total >= L ? L : total / 2.0;
  double threshold = spacing / 2.0, sum = 0.0;
  for (PathPoint *p = NextPoint(start); p; p = NextPoint(p)) {
    sum += p->StepLengthInDU;
    if (sum > threshold) {
      const int32_t status = DrawPathNumberLabel(context, p, index);
      if (status != 1) return status;
      // Without a positive spacing the threshold would not grow and the loop below would not end.
      // That loop moves past every threshold the step has covered, so one long step gets one
      // label.
      if (!(spacing > 0.0)) break;
      while (sum > threshold) threshold += spacing;
    }
    if (p == to) break;
  }
  return 1;
}

int32_t DrawErroredPathLine(DoFuncData *context, PathSection *first, PathSection *end) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = ReportContextPath(context);
  PathPoint *last = path ? LastPoint(path) : nullptr;
  if (!last) return 1;
  DropsPLineVertexList(&context->FirstLine);
  DropsPLineVertexList(&context->SecondLine);
  // A section's StartPoint is the last point before it, so the section has points of its own only
  // if the next point names it as its section.
  auto hasPoints = [](PathSection *s) {
    PathPoint *n = NextPoint(s->StartPoint);
    return n && n->Section == s;
  };
  // The line runs from where the path stopped through the requested points that were not reached.
  // If the path ends inside section B and C has no points, it goes from the last point to B's
  // requested point and on to C's. Sections that were driven and have driven ones after them add
  // nothing.
  for (PathSection *s = first; s && s != end && !(s->StatusFlags & kSectionNew) && s->Command != 0; s = NextRecord(s)) {
    bool laterPoints = false;
    for (PathSection *t = NextRecord(s); t && !laterPoints; t = NextRecord(t)) laterPoints = hasPoints(t);
    bool ok = true;
    if ((last->Section == s && !laterPoints) || s->StartPoint == last) {
      ok = context->FirstLine.Add(&PathLocation(last, s->Direction ? 1 : 0), 0.0, 0, 0, nullptr) &&
           context->FirstLine.Add(&s->RequestedPoint, 0.0, 0, 0, nullptr);
    } else if (!hasPoints(s)) {
      ok = context->FirstLine.Add(&s->RequestedPoint, 0.0, 0, 0, nullptr) != nullptr;
    }
    if (!ok) {
      DropsPLineVertexList(&context->FirstLine);
      return -1;
    }
  }
  const int32_t status = EmitFirstLine(context, 0, -1);
  return context->Aborted ? 0 : status;
}

int32_t DrawDiscreteOutlines(DoFuncData *context, ShapeOutlines *outlines, int32_t direction) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = ReportContextPath(context);
  if (!path || !path->Points.Head) return 1;
  auto *first = static_cast<PathSection *>(context->SectionRangeStart);
  auto *end = static_cast<PathSection *>(context->SectionRangeEnd);
  if (context->ErroredMode) return DrawErroredPathLine(context, first, end);
  const uint32_t flags = context->PositionFlags;
  int32_t status = 1;
  // After the first status other than 1 the remaining draws do nothing, so that status reaches the
  // return. Null points are passed over.
  auto draw = [&](PathPoint *p) {
    if (status == 1 && p) status = CalculateShapePolyLine(context, outlines, p, direction, nullptr);
    return status == 1;
  };
  PathPoint *start = first && first->StartPoint ? first->StartPoint : FirstPoint(path);
  bool endDrawn = false;
  // The end is drawn only when the range is open, that is, when it reaches the end of the path.
  // endDrawn then keeps a path of one point from being drawn twice.
  if ((flags & POSITION_End) && !end) {
    draw(LastPoint(path));
    endDrawn = true;
  }
  if ((flags & POSITION_Start) && !(endDrawn && start == LastPoint(path))) draw(start);
  if (flags & POSITION_RequestedPoint)
    for (PathSection *s = first; s && s != end && status == 1; s = NextRecord(s)) {
      if ((s->StatusFlags & kSectionNew) || s->Command == 0) break;
      // The vehicle is drawn on the working point because a requested point need not be a point of
      // the path.
      draw(WorkingPointAt(path, s, s->RequestedPoint));
    }
  if (flags & POSITION_ModelChangeAtRequest)
    for (PathSection *s = first; s && s != end && status == 1; s = NextRecord(s))
      if (OpensLaterModel(path, s)) draw(WorkingPointAt(path, s, PrevRecord(s)->RequestedPoint));
  if (flags & POSITION_ModelChange)
    for (PathSection *s = first; s && s != end && status == 1; s = NextRecord(s))
      if (OpensLaterModel(path, s)) draw(s->StartPoint);
  if (flags & POSITION_SectionStart)
    for (PathSection *s = first; s && s != end && status == 1; s = NextRecord(s)) draw(s->StartPoint);
  // Start and requested positions already cover the places where the direction changes, so they
  // are not drawn again here.
  if ((flags & POSITION_DirectionChange) && !(flags & (POSITION_SectionStart | POSITION_RequestedPoint)))
    for (PathSection *s = first; s && s != end && status == 1; s = NextRecord(s)) {
      PathSection *previous = PrevRecord(s);
      if (previous && previous->Direction != s->Direction) draw(s->StartPoint);
    }
  // A list in the context goes before the one in the sub-report.
  const LinkedList *offsets = context->DiscreteOffsetList
                                  ? context->DiscreteOffsetList
                                  : (context->SubReport ? &context->SubReport->DiscreteOffsets : nullptr);
  if ((flags & POSITION_DiscreteOffsets) && offsets && first && first->StartPoint && status == 1) {
    const double factor = ReportDistanceFactor(path);
    PathSection *after = end ? NextRecord(end) : nullptr;
    PathPoint *stop = after ? after->StartPoint : nullptr;
    PathPoint *p = first->StartPoint, *drawn = nullptr;
    const double from = p->DistanceFromStartofPathInDU;
    // p only moves forwards, so the offsets must be in ascending order; a smaller one after a
    // larger one finds p already past it.
    for (auto *o = static_cast<SubReportDiscreteOffset *>(offsets->Head); o && p && p != stop && status == 1;
         o = NextRecord(o)) {
      // The outline goes to the first point at or beyond the offset. With points at 0, 4, 8 and
      // 12, the offsets 5 and 7 both land on 8.
      const double target = double(o->DiscreteOffset) * factor;
      if (target < from) continue;
      while (p && p != stop && p->DistanceFromStartofPathInDU < target) p = NextPoint(p);
      if (!p || p == stop) break;
      if (p != drawn) draw(p);
      drawn = p;
    }
  }
  return context->Aborted ? 0 : status;
}

int32_t DrawSectionRunOutlines(DoFuncData *context, ShapeOutlines *outlines, PathSection *first, PathSection *end,
                               int32_t direction) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = ReportContextPath(context);
  if (!path || !first) return 1;
  // Sight lines, envelopes and path lines each take over the whole run. Otherwise the loci come
  // first and the spaced outlines after them, so one set of outlines can give both.
  const int32_t kind = SubReportKind(context->SubReport);
  if (kind == STRUCTID_SubReport_SightLines) return DrawSightReport(context, context->SubReport, first, end, nullptr);
  if (context->EnvelopeMode) return DrawSubReportEnvelopes(context, outlines, first, end);
  if (context->PathLineMode) return DrawPathLineAndLabels(context, first, end);
  if (kind != STRUCTID_SubReport_ServiceReport && outlines && outlines->ModeFlagsOr)
    for (void *record = outlines->Records.Head; record; record = RecordHeader(record)->Next) {
      if (RecordHeader(record)->StructID != STRUCTID_ShapePolyLine || OutlineRecordHead(record)->ModeFlag == 0) continue;
      const int32_t status = DrawShapePolyLineLoci(context, static_cast<ShapePolyLine *>(record), first, end);
      if (status != 1) return status;
    }
  // Without a plain record the walk would find nothing to draw. Service reports draw at the points
  // themselves and are walked even without outlines.
  if (kind != STRUCTID_SubReport_ServiceReport && !(outlines && outlines->PlainFlagsOr)) return 1;
  const int32_t status = DrawSpacedRun(context, outlines, path, first, end, direction);
  return context->Aborted ? 0 : status;
}

int32_t DrawReportOutlines(DoFuncData *context, ShapeOutlines *outlines) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = ReportContextPath(context);
  const int32_t kind = SubReportKind(context->SubReport);
  // The steering graph is handed on before the attributes, outlines and path are checked, so none
  // of those checks can hold it back.
  if (kind == STRUCTID_SubReport_SteeringGraph) return DrawSteeringGraph(context, path);
  if (!context->AttributeSet) return -1;
  // Path lines, the errored line, service reports and sight lines draw without outlines; for other
  // sub-reports a missing set means nothing to draw.
  if (!outlines && !context->PathLineMode && !context->ErroredMode && context->SubReport &&
      kind != STRUCTID_SubReport_ServiceReport && kind != STRUCTID_SubReport_SightLines)
    return 1;
  if (!path || !path->Points.Head) return 1;
  EntityAttribDetails *forward = &context->AttributeSet->Attribute[0], *reverse = &context->AttributeSet->Attribute[1];

  if (kind == STRUCTID_SubReport_Profile) {
    auto *profile = reinterpret_cast<SubReport_Profile *>(context->SubReport);
    PathPoint *P = FirstPoint(path);
    // The simplified profile uses the vehicle as it stands at the path's first point. Otherwise a
    // pose is built on the working point, so the path's real points are not changed.
    if (!context->ProfileSimplified) {
      P = path->WorkingPoint;
      if (!P) return 1;
      PathPoint *first = FirstPoint(path);
      UnitLocation *u = PathPointUnits(P);
      const int32_t count = PathUnitCount(path);
      P->Section = FirstSection(path);
      P->Model = static_cast<PathModel *>(path->Models.Head);
      sPoint base = profile->BasePoint;
      // With this bit the base point is relative to the first unit's place at the start of the
      // path, otherwise it is a drawing position.
      if (profile->DisplayFlags & 8) {
        const sPoint &at = PathPointUnits(first)[0].Point;
        base = sPoint{base.x + at.x, base.y + at.y, base.z + at.z};
      }
      // This pose is a bent vehicle: each unit is turned 30 degrees further than the one before,
      // so 0, 30, 60, with the steering at -15 degrees. The first unit's point and all angles must
      // be set before the spine points are worked out, and the cut-in offsets come last because
      // they depend on the pose.
      if (profile->DisplayFlags & 4) {
        u[0].Point = base;
        for (int32_t i = 0; i <= count; ++i) u[i].Angle = i * GEN_PI / 6.0;
        P->PhysicalSteeringAngle = -GEN_PI / 12.0;
        CalculateSpinePointsFromAngles(path, P, 1);
        CalculateCutInOffsets(path, P);
      } else {
        for (int32_t i = 0; i <= count; ++i) {
          u[i].Point = sPoint{0.0, 0.0, 0.0};
          u[i].Angle = 0.0;
        }
        // The straight pose is worked out about the origin and moved to the base afterwards, so
        // the locations must be cleared first or the last pose would show through.
        CalculateProfileViewSpineAngles(path, P);
        P->PhysicalSteeringAngle = 0.0;
        for (int32_t i = 0; i <= count; ++i)
          u[i].Point = sPoint{u[i].Point.x + base.x, u[i].Point.y + base.y, u[i].Point.z + base.z};
      }
    }
    context->Attributes = forward;
    // Mask 3 lets the point through whatever its section's direction, and without an accumulator
    // no spacing applies.
    return CalculateShapePolyLine(context, outlines, P, 3, nullptr);
  }

  // Any discrete position flag switches the report to single positions; otherwise whole runs are
  // drawn.
  if (!(context->PositionFlags & kDiscretePositionFlags)) {
    auto *first = static_cast<PathSection *>(context->SectionRangeStart);
    auto *end = static_cast<PathSection *>(context->SectionRangeEnd);
    if (context->PathLineMode && !first) {
      context->Attributes = forward;
      return DrawPathLineAndLabels(context, nullptr, nullptr);
    }
    // Every run of one direction, forward runs first.
    for (int32_t direction = 0; direction <= 1; ++direction) {
      context->Attributes = direction ? reverse : forward;
      // With section directions 0, 0, 1, 0 the forward pass draws sections 1 to 2 and then 4, and
      // the reverse pass draws 3. runEnd is the first section beyond the run, so the search goes
      // on from there.
      for (PathSection *s = first; s && s != end;) {
        if (s->Direction != direction) {
          s = NextRecord(s);
          continue;
        }
        PathSection *runEnd = s;
        while (runEnd && runEnd != end && runEnd->Direction == direction) runEnd = NextRecord(runEnd);
        // Adding 1 turns the direction 0 or 1 into the mask 1 or 2 that the point test expects.
        const int32_t status = DrawSectionRunOutlines(context, outlines, s, runEnd, direction + 1);
        if (status != 1) return status;
        s = runEnd;
      }
    }
    return 1;
  }
  context->Attributes = forward;
  int32_t status = DrawDiscreteOutlines(context, outlines, 1);
  // The errored line does not depend on the direction, so a second pass would only draw it again.
  if (status != 1 || context->ErroredMode) return status;
  context->Attributes = reverse;
  status = DrawDiscreteOutlines(context, outlines, 2);
  return status;
}
