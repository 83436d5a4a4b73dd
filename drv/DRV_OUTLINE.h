/*
** Plan outlines of library shapes as elements: point chains, circles, arcs and fans. One source for the
** turn-radius solver, the critical points and the drawing of shape outlines, so that what is drawn is
** what the geometry tests.
**
** A chain longer than kOutlineChainPoints (a line shape) comes in several elements; every element after
** the first has Continued set and repeats the previous element's last point first, so segments across
** the split are still seen. Elements with GeometryOnly set stand for a curve that a chain already draws
** by its sampled points (an aircraft nose, a tram's curved end): the geometry tests them, drawing skips
** them. Lengths are drawing units, angles radians anticlockwise from +x, positions x along the unit
** (growing rearwards) from its spine datum.
*/
#pragma once
#include "db/DB_RECORDS.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

struct SpineVehicle;
struct SpineUnit;

constexpr int32_t kOutlineChainPoints = 64;

enum ShapeOutlineElementKind : int32_t {
  OUTLINE_CHAIN = 1,
  OUTLINE_CIRCLE = 2,
  OUTLINE_ARC = 3,   // from Start anticlockwise to End
  OUTLINE_FAN = 4,   // an arc segment shape: Centre its position, Width, Direction, Opening, Extra
};

struct ShapeOutlineElement {
  int32_t Kind;
  int32_t Count;         // chain points used
  int32_t Continued;     // chain: continues the previous chain element
  int32_t Closed;        // chain: a closed outline (its last point repeats its first)
  int32_t GeometryOnly;  // tested by the geometry, not drawn
  sPoint Points[kOutlineChainPoints];
  sPoint Centre;
  double Radius;
  double Start, End;
  double Width, Direction, Opening, Extra;
};

// Called for each element in outline order; a result other than 1 stops the walk and is returned.
using ShapeOutlineVisitor = int32_t (*)(const ShapeOutlineElement &element, void *context);

// Result of ForEachShapeOutlineElement for a shape type that has no plan outline here (-60 and
// unknown types); stretch lines and texts give nothing and answer 1.
constexpr int32_t kOutlineUnsupported = 0;

// Visits the outline elements of the shape of shapeEntry placed at origin (its offset from the spine
// datum), lengths times factor. The parametric types are completed by CalculateDefaultValues first (a
// wing mirror's zero DistanceX / DistanceY take its default place, for which vehicle may be null: then
// none); a shape whose MyFeatureID is -62 moves forwards by its length. A wing mirror with Flags bit 0
// gives its mirrored copy as well. Returns 1, kOutlineUnsupported, -1 without a shape, or the visitor's
// stopping result.
int32_t ForEachShapeOutlineElement(LibraryFileDetails *library, SpineVehicle *vehicle, ObjectMapEntry *shapeEntry,
                                   const sPoint &origin, double factor, ShapeOutlineVisitor visit, void *context);

// The shape row of shapeEntry (null when it maps none) and, in *full, its completed copy: the
// parametric types (wing mirror, tractor, aircraft, jet blast, text) through CalculateDefaultValues,
// every other type as it stands. *place receives a wing mirror's default place (vehicle null: none).
Shape *CompletedShape(LibraryFileDetails *library, SpineVehicle *vehicle, ObjectMapEntry *shapeEntry, Shape *full,
                      sPoint *place);

// The end-fillet rule of a curved end of half-width w, end radius R and corner radius r (magnitudes are
// taken): the corner sweep t, the end half-angle h, the end depth d, the corner arm k and the corner
// radius actually used (0 when a radius above the half-width is dropped).
struct EndFillet {
  double t, h, d, k, r;
};
EndFillet EndFilletRule(double w, double R, double r);

// The aircraft nose of fuselage width F and nose length N: the fixed-point iteration of at most 11
// steps. Gives the signed arc radius R (the arc centre lies at tip.x - R), the half-angle a, the depth
// d and the half-height c. 0 when no arc can be formed (a zero angle), else 1.
struct AircraftNose {
  double R, a, d, c;
};
int32_t AircraftNoseArc(double F, double N, AircraftNose *nose);

// Visits the elements of every active shape (status 65535) of the unit's active shape groups of type -2
// (body outline (plan)), or with allGroups of every type but -5 (load outline (plan)); only of the group
// of groupEntry when one is given. Shapes are placed from the unit's spine datum with its
// OffsetAdjustment. Returns 1, -41 when a shape cannot be placed, kOutlineUnsupported for a shape type
// without an outline unless passUnsupported is set, or the visitor's stopping result: each ends the walk.
int32_t ForEachUnitShapeElement(LibraryFileDetails *library, SpineVehicle *vehicle, SpineUnit *unit, double factor,
                                int32_t allGroups, ObjectMapEntry *groupEntry, int32_t passUnsupported,
                                ShapeOutlineVisitor visit, void *context);

// The parts of a fan element: the apex of its arc (set back from the base by half the width over the
// tangent of half the opening; the base middle when the width is 0), the arc radius, the arc's ends
// (index 0 clockwise of the direction) and the base corners on the same sides.
struct FanParts {
  sPoint Apex;
  double Radius, Start, End;
  sPoint Ends[2];
  sPoint Base[2];
};
FanParts FanGeometry(const ShapeOutlineElement &fan);

// Hands the parts of element to tester, the one walk of elements that every geometry test shares:
// each chain point (tester.Point(x, y, z)) and each chain segment (tester.Segment(p, q)); a circle
// (tester.Circle(cx, cy, r)); an arc (tester.Arc(cx, cy, r, start, end)); a fan as its arc, its base
// corners and arc ends as points, and its straight sides as segments.
template <typename Tester>
void TestOutlineElement(const ShapeOutlineElement &e, Tester &tester) {
  switch (e.Kind) {
    case OUTLINE_CHAIN:
      for (int32_t i = 0; i < e.Count; ++i) {
        tester.Point(e.Points[i].x, e.Points[i].y, e.Points[i].z);
        if (i > 0) tester.Segment(e.Points[i - 1], e.Points[i]);
      }
      break;
    case OUTLINE_CIRCLE:
      tester.Circle(e.Centre.x, e.Centre.y, e.Radius);
      break;
    case OUTLINE_ARC:
      tester.Arc(e.Centre.x, e.Centre.y, e.Radius, e.Start, e.End);
      break;
    case OUTLINE_FAN: {
      const FanParts p = FanGeometry(e);
      tester.Arc(p.Apex.x, p.Apex.y, p.Radius, p.Start, p.End);
      for (int32_t i = 0; i < 2; ++i) {
        tester.Point(p.Base[i].x, p.Base[i].y, p.Base[i].z);
        tester.Point(p.Ends[i].x, p.Ends[i].y, p.Ends[i].z);
        tester.Segment(p.Base[i], p.Ends[i]);
      }
      break;
    }
    default:
      break;
  }
}
