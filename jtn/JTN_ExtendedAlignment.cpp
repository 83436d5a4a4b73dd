/*
** Extended arm lines (see JTN_ExtendedAlignment.h): the extended alignment, the extension of a line beside
** it, and the ExtendedArmLine holder. Lengths in database units (1 mm = 1000 x the junction's drawing-unit
** factor, 0 counting as 1).
*/
#include "jtn/JTN_ExtendedAlignment.h"

#include "db/DB_HostInterface.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_PolylineWalks.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_POINTS.h"
#include "jtn/JTN_CALC.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Vertices dropped at most while looking for a tangential join.
constexpr int32_t kJoinDropLimit = 11;

double Millimetre(const Junction *junction) { return 1000.0 * JunctionUnitFactor(junction); }

// The longest arc whose chord stays within the sagitta on the line's tightest arc (0 without arcs).
double ArcLengthForSagitta(const sPLine *line, double sagitta) {
  double radius = 0.0;
  // A bulge belongs to the segment that starts at its vertex, so the last vertex is left out.
  for (const sPLineVertex *v = line->GetFirstVertex(); v && v->Next; v = v->Next) {
    if (v->Bulge == 0.0) continue;
    // The bulge is the tangent of a quarter of the included angle. A bulge of 1 gives half = pi/2,
    // a semicircle, and a chord of 20 then gives radius 10.
    const double half = 2.0 * std::atan(std::fabs(v->Bulge));  // half the included angle
    const double r = Distance2D(&v->Point, &v->Next->Point) / (2.0 * std::sin(half));
    if (r > 0.0 && (radius == 0.0 || r < radius)) radius = r;
  }
  if (radius == 0.0) return 0.0;
  // Caps the result at a half circle, the value the formula below reaches when the sagitta equals
  // the radius.
  if (sagitta >= radius) return GEN_PI * radius;
  // For a radius of 100 m and a sagitta of 0.25 m this is 200 * acos(0.9975), about 14.1 m.
  return 2.0 * radius * std::acos(1.0 - sagitta / radius);
}

// Drops the last vertex of out, its preceding arc first trimmed to end at target.
void DropLastTrimmingArc(sPLine *out, const sPoint &target, double tolerance) {
  sPLineVertex *last = out->GetLastVertex();
  if (!last) return;
  // The arc's bulge sits on the vertex before the last one and describes a curve ending at the
  // last. It has to be recomputed for the new end while the old end point is still there to read.
  if (sPLineVertex *before = last->Prev; before && before->Bulge != 0.0) {
    double bulge = 0.0;
    if (TrimmedBulgeArcBulge(&before->Point, &last->Point, before->Bulge, &before->Point, &target, &bulge, tolerance))
      before->Bulge = bulge;
  }
  DropsPLineVertex(last);
}

}  // namespace

// Copies the arm's alignment, cuts it where the adjusted alignment starts and puts a 1 km straight
// in front. A failure after the copy leaves out partly built, so the caller has to drop it.
bool BuildExtendedAlignment(Junction *junction, JunctionArm *arm, sPLine *out, bool join, bool chords, bool reverse) {
  if (!junction || !arm || !out) return false;
  out->Drop();
  CopysPline(out, &arm->Alignment, "..\\jtn\\JTN_ExtendedAlignment", __LINE__, false, nullptr, nullptr);
  const sPLineVertex *a0 = arm->AdjustedAlignment.GetFirstVertex();
  if (!a0) return false;
  const sPoint A0 = a0->Point;
  const double mm = Millimetre(junction);
  sPoint foot{};
  const sPLineVertex *segment = nullptr;
  if (!ProjectPointOntoPolylineOrNearVertex(out, A0, false, foot, segment, nullptr, nullptr)) return false;
  // The segment found lies in out itself, which is being edited here, so casting away const
  // touches no other line.
  sPLineVertex *cut = InsertsPLineVertexAtPoint(out, const_cast<sPLineVertex *>(segment), &foot, 50.0 * mm);
  if (!cut || !DropsPLineVerticesAfter(out, cut)) return false;
  sPLineVertex *first = out->GetFirstVertex();
  sPoint t{};
  if (!first || !first->Next || !PolylineSegmentTangent(first, first->Next, true, &t)) return false;
  const double km = MelbrinCadEntity::_1km(junction);
  // Steps back against the direction of travel: a first vertex at x = 0 with tangent (1, 0) gets a
  // lead point at x = -1 km.
  const sPoint lead{first->Point.x - km * t.x, first->Point.y - km * t.y, first->Point.z};
  PrependPointToPolyline(out, &lead);
  if (join) {
    // Vertices come off the end until the last one runs smoothly into the adjusted alignment, with
    // at most 11 drops. The adjusted alignment is appended even if no smooth join was found.
    for (int32_t k = 0; k < kJoinDropLimit && out->GetLastVertex() && !JoinedVerticesContinuous(out->GetLastVertex(), a0);
         ++k)
      DropLastTrimmingArc(out, A0, mm);
    AppendsPLine(out, &arm->AdjustedAlignment, 0);
  }
  if (chords) {
    // Done after the join so that the arcs of the appended part are turned into chords too. A line
    // without arcs yields 0 and is left alone.
    const double arc = ArcLengthForSagitta(out, 250.0 * mm);
    if (arc > 0.0) sPLineRemoveBulges(out, out, arc);
  }
  // Comes last because the cut, the lead and the join all rely on the alignment's own direction.
  if (reverse) ReversesPLine(out);
  return true;
}

bool BuildExtendedArmLine(Junction *junction, JunctionArm *arm, const sPLine *base, sPLine *out, bool join,
                          bool chords) {
  if (!junction || !arm || !base || !out) return false;
  const sPLineVertex *a0 = arm->AdjustedAlignment.GetFirstVertex();
  sPLineVertex *bFirst = base->GetFirstVertex(), *bLast = base->GetLastVertex();
  if (!a0 || !bFirst) return false;
  out->Drop();
  // The outer end: the end nearer the far end of the arm (the first vertex only when strictly nearer).
  const bool fromFirst = Distance2D(&bFirst->Point, &a0->Point) < Distance2D(&bLast->Point, &a0->Point);
  const sPLineVertex *V = nullptr;
  sPoint F{};
  // Walks from the outer end inwards to the first vertex that has a foot on the adjusted
  // alignment. That vertex and its foot give the offset of the whole extension.
  for (const sPLineVertex *v = fromFirst ? bFirst : bLast; v; v = fromFirst ? v->Next : v->Prev) {
    sPLineVertex *segment = nullptr;
    if (ProjectPointOntosPLine(&arm->AdjustedAlignment, &v->Point, false, &F, &segment, nullptr, nullptr)) {
      V = v;
      break;
    }
  }
  if (!V) return false;
  const double d = Distance2D(&V->Point, &F), mm = Millimetre(junction);
  sPLine temp;
  // Asks for the extension alone, without the adjusted alignment, reversed when the base line's
  // outer end is its last vertex so that both run the same way.
  if (!BuildExtendedAlignment(junction, arm, &temp, false, chords, !fromFirst)) {
    temp.Drop();
    return false;
  }
  bool made = true;
  // A line within 1 mm of the alignment needs no offset, so the extension is copied as it is.
  if (d > mm) {
    sPoint tangent{};
    PolylineSegmentTangent(V, V->Next, true, &tangent);
    // The last vertex has no segment after it, so its tangent comes from the form that takes the
    // vertex alone.
    if (!V->Next) PolylineSegmentTangent(V, &tangent);
    // With tangent (1, 0) and V 3 below its foot, cross is -3: the line lies to the right and the
    // offset passed is +3.
    const double cross = tangent.x * (V->Point.y - F.y) - tangent.y * (V->Point.x - F.x);
    // The line lies right of its travel where the cross product is negative: CreateOffsetsPline's
    // positive side. The extension runs the same way as the line, so it takes the line's own side.
    made = CreateOffsetsPline(out, &temp, cross < 0.0 ? d : -d, true, false, false);
  } else {
    CopysPline(out, &temp, "..\\jtn\\JTN_ExtendedAlignment", __LINE__, false, nullptr, nullptr);
  }
  temp.Drop();
  if (!made) {
    out->Drop();
    return false;
  }
  if (join) {
    if (fromFirst) {
      for (int32_t k = 0; k < kJoinDropLimit && out->GetLastVertex() && !JoinedVerticesContinuous(out->GetLastVertex(), bFirst);
           ++k)
        DropLastTrimmingArc(out, bFirst->Point, mm);
      AppendsPLine(out, base, 0);
    } else {
      for (int32_t k = 0; k < kJoinDropLimit && out->GetFirstVertex() && !JoinedVerticesContinuous(bLast, out->GetFirstVertex());
           ++k) {
        sPLineVertex *head = out->GetFirstVertex();
        // An arc at the head ends the dropping: its bulge is stored on this vertex and would be
        // lost with it, and this side has no trimming step.
        if (head->Bulge != 0.0) break;
        DropsPLineVertex(head);
      }
      // Gives the base line followed by the extension, which keeps the base line's direction.
      PrependsPLine(out, base);
    }
  }
  return true;
}

// ---- The holder ----------------------------------------------------------------------------------------

ExtendedArmLine::ExtendedArmLine(Junction *junction, JunctionArm *arm, const sPLine *base, bool buildNow)
    : JunctionRecord(junction), Arm(arm), BaseLine(base), Extension(nullptr), BuiltMode(0) {
  if (buildNow) Build(1, false);
}

ExtendedArmLine::~ExtendedArmLine() {
  if (!Extension) return;
  // The holder owns the extension and its vertices; the base line belongs to the caller and is not
  // freed.
  DropsPLineVertexList(Extension);
  *Extension = sPLine{};
  delete Extension;
  Extension = nullptr;
}

bool ExtendedArmLine::Build(uint8_t joinMode, bool chords) {
  if (Extension && Extension->GetFirstVertex() && BuiltMode == joinMode) return true;
  // A rebuild refills the same sPLine, so a pointer handed out by GetLine then shows the new
  // content, and vertices taken from it earlier are gone.
  if (!Extension) Extension = new (std::nothrow) sPLine{};
  if (!Extension) return false;
  Extension->Drop();
  if (!BuildExtendedArmLine(JunctionRecord, Arm, BaseLine, Extension, joinMode != 0, chords)) {
    // Leaves an empty line after a failure, so the test at the top does not take it for a finished
    // build.
    Extension->Drop();
    return false;
  }
  BuiltMode = joinMode;
  return true;
}

const sPLine *ExtendedArmLine::GetLine(bool wantExtension, bool chords) {
  if (wantExtension) {
    // Mode 0 holds the extension without the base line, so it is rebuilt joined here. The returned
    // pointer may be null or the line empty if building failed.
    if (!Extension || BuiltMode == 0) Build(1, chords);
    return Extension;
  }
  return Extension && Extension->GetFirstVertex() ? Extension : BaseLine;
}

bool ExtendedArmLine::IntersectWithLine(sPLine *result, const sPoint &p1, const sPoint &p2, int32_t *count) {
  if (!result || !count) return false;
  *count = 0;
  const double length = Distance2D(&p1, &p2);
  // The negated test also rejects a NaN length, and it keeps the division below from meeting zero.
  if (!(length > 0.0) || !BaseLine) return false;
  // Counted in lengths of p1-p2: for points 100 m apart reach is 100, which moves each end 10 km
  // outwards.
  const double reach = 10.0 * MelbrinCadEntity::_1km(JunctionRecord) / length;
  const sPoint a{p1.x - (p2.x - p1.x) * reach, p1.y - (p2.y - p1.y) * reach, p1.z};
  const sPoint b{p2.x + (p2.x - p1.x) * reach, p2.y + (p2.y - p1.y) * reach, p2.z};
  *count = IntersectsPLineAndLine(result, BaseLine, a, b, false, nullptr, nullptr);
  // The extension is tried only when the base line gives no hit. Mode 0 replaces a joined
  // extension, which later calls needing mode 1 build again.
  if (*count <= 0 && Build(0, false)) *count = IntersectsPLineAndLine(result, Extension, a, b, false, nullptr, nullptr);
  return *count > 0;
}

bool ExtendedArmLine::PointAtDistance(double distance, bool fromEnd, sPoint *point, sPLineVertex **vertex,
                                      bool *usedExtension) {
  if (usedExtension) *usedExtension = false;
  if (!point || !BaseLine) return false;
  sPLineVertex *segment = nullptr;
  if (GetPointAtDistanceAlongsPLine(BaseLine, distance, point, &segment, fromEnd)) {
    if (vertex) *vertex = segment;
    return true;
  }
  // Reached when the distance does not fall on the base line. The vertex returned then belongs to
  // Extension and lasts only until the next rebuild.
  if (!Build(1, false) || !GetPointAtDistanceAlongsPLine(Extension, distance, point, &segment, fromEnd)) return false;
  if (vertex) *vertex = segment;
  if (usedExtension) *usedExtension = true;
  return true;
}
