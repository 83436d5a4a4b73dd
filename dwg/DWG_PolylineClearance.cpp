/*
** Centre line and clearance between two polylines (see DWG_PolylineClearance.h). The clearance's vertex
** records are one plain heap array found through a pointer map; both are freed before it returns.
*/
#include "dwg/DWG_PolylineClearance.h"

#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineCleanUp.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "general/GEN_LINES.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_TOLERANCE.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// 1 m in drawing units of the current drawing.
double UnitLength() { return MillimetresToDrawingUnits(1000.0, nullptr); }

// Segments this far ahead or farther, with a foot more than 10,000 unit lengths from the
// last matched segment, are taken for a false match of the centre line.
constexpr int32_t kFalseMatchSegments = 40;
constexpr double kFalseMatchUnitsSquared = 1e8;  // (10,000 unit lengths)^2
// A centre-line vertex falls back to the whole other polyline after this many failures in a row.
constexpr int32_t kCentreFailuresBeforeFallback = 3;
// The reference may turn by less than about 30 degrees at a vertex that pushes (cos 30 degrees).
constexpr double kStraightEnoughDot = 0.866;
// Loops cut after a fold, at most.
constexpr int32_t kMaxLoopRemovals = 17;

double PlanDot(const sPoint &a, const sPoint &b) { return a.x * b.x + a.y * b.y; }

sPoint PlanVector(const sPoint &from, const sPoint &to) { return sPoint{to.x - from.x, to.y - from.y, 0.0}; }

PolylineClearanceVertex *FindRecord(const sPointerMap *map, const sPLineVertex *vertex) {
  uint64_t value = 0;
  if (!FindInPointerMap(map, vertex, &value)) return nullptr;
  return reinterpret_cast<PolylineClearanceVertex *>(static_cast<uintptr_t>(value));
}

// The reference's direction of travel at a foot on segment S (of the arriving segment at its last vertex).
bool ReferenceTangentAtFoot(const sPLineVertex *S, const sPoint &foot, sPoint *out) {
  if (S->Next) return PolylineSegmentPointTangent(S, S->Next, &foot, out);
  return S->Prev && PolylineSegmentPointTangent(S->Prev, S, &foot, out);
}

// The 0-based position of the vertex in its polyline; -1 when it is not there.
int32_t PositionOf(const sPLine *P, const sPLineVertex *vertex) {
  int32_t i = 0;
  for (const sPLineVertex *v = P->GetFirstVertex(); v; v = v->Next, ++i)
    if (v == vertex) return i;
  return -1;
}

}  // namespace

// ---- Centre line -----------------------------------------------------------------------------------

bool FindsPLineStartSegment(const sPLine *P, const sPLine *Q, int32_t maxSegments, sPLineVertex **segment) {
  if (segment) *segment = nullptr;
  if (!P || !Q || !P->GetFirstVertex()) return false;
  const double tolerance = UnitLength();
  const sPoint *point = &P->GetFirstVertex()->Point;
  int32_t i = 0;
  for (sPLineVertex *v = Q->GetFirstVertex(); v && v->Next && i <= maxSegments; v = v->Next, ++i) {
    sPoint foot;
    if (ProjectedPointOntoPolylineSegment(&v->Point, &v->Next->Point, v->Bulge, point, &foot, &tolerance)) {
      if (segment) *segment = v;
      return true;
    }
  }
  return false;
}

bool CentrePolylineOf2Polylines(const sPLine *A, const sPLine *B, sPLine *centre) {
  if (!A || !B || !centre) return false;
  DropsPLineVertexList(centre);
  const int32_t k = A->Vertexes() / 6;
  const sPLine *P = A;
  const sPLine *Q = B;
  sPLineVertex *start = nullptr;
  if (!FindsPLineStartSegment(A, B, k, &start)) {
    P = B;
    Q = A;
    if (!FindsPLineStartSegment(B, A, k, &start)) {
      // A short line beside part of a long one (a lane line that starts where an entry flares, beside the
      // kerb line of the whole arm) starts beyond the long line's opening segments: the whole of each line
      // is searched before giving up.
      if (FindsPLineStartSegment(A, B, B->Vertexes(), &start)) {
        P = A;
        Q = B;
      } else if (!FindsPLineStartSegment(B, A, A->Vertexes(), &start)) {
        // A first point off the outside of a bend of the other line lies square to neither segment at
        // the bend: it starts at the bend's vertex. Beside the other line's first vertex it has no start.
        sPoint foot{};
        const sPLineVertex *bend = nullptr;
        if (!A->GetFirstVertex() ||
            !ProjectPointOntoPolylineOrNearVertex(B, A->GetFirstVertex()->Point, true, foot, bend, nullptr, nullptr) ||
            !bend || !bend->Prev || !bend->Next || bend->Prev->Bulge != 0.0 || bend->Bulge != 0.0)
          return false;
        // Beyond the end of the segment into the bend and before the start of the one out of it.
        const sPoint &p = A->GetFirstVertex()->Point, &v = bend->Point, &u = bend->Prev->Point, &w = bend->Next->Point;
        if (!((p.x - v.x) * (v.x - u.x) + (p.y - v.y) * (v.y - u.y) > 0.0 &&
              (p.x - v.x) * (w.x - v.x) + (p.y - v.y) * (w.y - v.y) < 0.0))
          return false;
        P = A;
        Q = B;
        start = const_cast<sPLineVertex *>(bend);
      }
    }
  }
  const double unit = UnitLength();
  const double tolerance = unit;
  const sPLineVertex *matched = start;
  int32_t matchedIndex = PositionOf(Q, start);
  int32_t failures = 0;
  bool made = false;

  for (const sPLineVertex *V = P->GetFirstVertex(); V; V = V->Next) {
    sPoint foot{};
    const sPLineVertex *segment = nullptr;
    int32_t segmentIndex = matchedIndex;
    for (const sPLineVertex *s = matched; s && s->Next; s = s->Next, ++segmentIndex) {
      if (ProjectedPointOntoPolylineSegment(&s->Point, &s->Next->Point, s->Bulge, &V->Point, &foot, &tolerance)) {
        segment = s;
        break;
      }
    }
    if (!segment) {
      if (failures >= kCentreFailuresBeforeFallback &&
          ProjectPointOntoPolylineOrNearVertex(Q, V->Point, true, foot, segment, nullptr, nullptr))
        segmentIndex = PositionOf(Q, segment);
      if (!segment) {
        ++failures;
        continue;
      }
    }
    failures = 0;
    if (segmentIndex - matchedIndex >= kFalseMatchSegments &&
        Distance2DSQRD(&foot, &matched->Point) > kFalseMatchUnitsSquared * unit * unit)
      continue;
    sPoint mid;
    CalcMidPt(V->Point, foot, &mid);
    if (centre->Add(mid.x, mid.y, 0.0, 0.0, 0, 0, nullptr)) made = true;
    matched = segment;
    matchedIndex = segmentIndex;
  }
  return made;
}

// ---- Section boxes ---------------------------------------------------------------------------------

int32_t BuildsPLineClearanceSectionBoxes(const sPLine *P, sPLineSectionBox *boxes) {
  if (!P || !boxes || !P->GetFirstVertex()) return 0;
  return BuildsPLineSectionBoxes(P->GetFirstVertex(), P->GetLastVertex(), false, sPLineSectionSize(P->Vertexes(), 24),
                                 boxes, kClearanceSectionBoxCount);
}

void GrowsPLineSectionBoxes(sPLineSectionBox *boxes, int32_t count, double margin) {
  if (!boxes) return;
  for (int32_t i = 0; i < count; ++i) {
    boxes[i].Min.x -= margin;
    boxes[i].Min.y -= margin;
    boxes[i].Max.x += margin;
    boxes[i].Max.y += margin;
  }
}

bool SectionBoxesOverlap(const sPLineSectionBox &a, const sPLineSectionBox &b) {
  return a.Min.x <= b.Max.x && b.Min.x <= a.Max.x && a.Min.y <= b.Max.y && b.Min.y <= a.Max.y;
}

// ---- Clearance -------------------------------------------------------------------------------------

bool ProjectPointOntosPLineAlongDirection(const sPoint *point, const sPLine *P, sPLineVertex *first,
                                          sPLineVertex *last, const sPoint *direction, double tolerance,
                                          sPoint *foot, sPLineVertex **segment, bool firstFound, bool extendEnds) {
  if (!point || !P || !P->GetFirstVertex()) return false;
  sPLineVertex *from = first ? first : P->GetFirstVertex();
  sPLineVertex *to = last ? last : P->GetLastVertex();
  bool found = false;
  double best = DBL_MAX;
  sPoint bestFoot{};
  sPLineVertex *bestSegment = nullptr;
  for (sPLineVertex *v = from; v; v = v->Next) {
    sPoint f;
    if (v->Next && ProjectedPointOntoPolylineSegment(&v->Point, &v->Next->Point, v->Bulge, point, &f, &tolerance)) {
      const double d = Distance2DSQRD(point, &f);
      if (d < best) {
        sPoint t;
        if (!direction || (PolylineSegmentPointTangent(v, v->Next, &f, &t) && PlanDot(t, *direction) > 0.0)) {
          best = d;
          bestFoot = f;
          bestSegment = v;
          found = true;
          if (firstFound) break;
        }
      }
    }
    if (v == to) break;
  }

  if (!found && extendEnds && first && last) {
    sPLineVertex *pFirst = P->GetFirstVertex();
    sPLineVertex *pLast = P->GetLastVertex();
    // A reference whose ends lie within the unit length of each other is a ring: it has no ends to
    // extend. The extension along an end's tangent reaches past the point's foot (the construction rule
    // of the point and the end: no foot lies farther from the end than the point), so that whether a
    // point ahead is taken does not hang on a length in drawing units.
    if (Distance2D(&pFirst->Point, &pLast->Point) > tolerance) {
      const bool nearerLast = Distance2DSQRD(point, &last->Point) <= Distance2DSQRD(point, &first->Point);
      auto reach = [point](const sPoint &end) {
        return ConstructionReach(Distance2D(point, &end), PlanMagnitude({point, &end}));
      };
      sPoint t, end, f;
      if (nearerLast) {
        if (last == pLast && last->Prev && PolylineSegmentTangent(last->Prev, last, false, &t)) {
          sPointVectorPoint(&end, &last->Point, &t, reach(last->Point));
          if (ProjectedPointOntoLine(&last->Point, &end, point, &f) && sPointIsOnFiniteLine(&last->Point, &end, &f)) {
            bestFoot = f;
            bestSegment = last->Prev;
            found = true;
          }
        }
      } else if (first == pFirst && first->Next && PolylineSegmentTangent(first, first->Next, true, &t)) {
        sPointVectorPoint(&end, &first->Point, &t, -reach(first->Point));
        if (ProjectedPointOntoLine(&first->Point, &end, point, &f) && sPointIsOnFiniteLine(&first->Point, &end, &f)) {
          bestFoot = f;
          bestSegment = first;
          found = true;
        }
      }
    }
  }
  if (!found) return false;
  if (foot) *foot = bestFoot;
  if (segment) *segment = bestSegment;
  return true;
}

bool PushesPLineVertexFromReference(sPLineVertex *V, const sPoint *F, const sPLineVertex *S, bool side,
                                    double distance, double distanceSquared, sPLineVertex **firstChanged,
                                    sPLineVertex **lastChanged, double nearDistanceSquared, bool *reversal) {
  if (!V || !F || !S) return false;
  sPoint T{};
  if (S->Bulge != 0.0 && S->Next) {
    if (!PolylineSegmentPointTangentN(S, S->Next, F, &T)) return false;
  } else if (!PolylineSegmentTangent(S, S->Next, true, &T)) {
    return false;
  }
  sPoint D = PlanVector(*F, V->Point);
  const double d2 = PlanDot(D, D);
  // On the reference when at its foot by the length rule of the reference segment (GEN_TOLERANCE.h).
  const double on = LengthTolerance(S->Next ? Distance2D(&S->Point, &S->Next->Point) : 0.0,
                                    PlanMagnitude({F, &V->Point}));
  if (d2 <= on * on) {
    // On the reference: out along its normal towards the required side (right for side false). A vertex
    // on a slanted reference has a foot that differs from it by rounding only; that difference has no
    // direction worth following, so it counts as lying on the reference too.
    const bool right = !side;
    const bool normal = S->Next ? PolylineSegmentPointNormal(S, S->Next, F, right, &D)
                                : S->Prev && PolylineSegmentPointNormal(S->Prev, S, F, right, &D);
    if (!normal) return false;
    D.z = 0.0;
  }
  const bool rightOfReference = T.x * D.y - T.y * D.x < 0.0;
  const bool wrongSide = rightOfReference == side;
  if (!(d2 < distanceSquared || (wrongSide && d2 < 4.0 * nearDistanceSquared) ||
        (distance == 0.0 && d2 < nearDistanceSquared)))
    return false;

  const sPLineVertex *W = V->Next;
  const sPLineVertex *X = W ? W->Next : nullptr;
  if (X && reversal && PlanDot(PlanVector(V->Point, W->Point), PlanVector(W->Point, X->Point)) < 0.0) *reversal = true;

  sPointNormalize2D(&D);
  const double s = wrongSide ? -distance : distance;
  V->Point = sPoint{F->x + D.x * s, F->y + D.y * s, 0.0};
  if (firstChanged && !*firstChanged) *firstChanged = V;
  if (lastChanged) *lastChanged = V->Next;
  return true;
}

bool PushesPLineSectionFromReference(const sPLineSectionBox *referenceSection, const sPLineSectionBox *movedSection,
                                     PolylineClearancePass *pass) {
  if (!referenceSection || !movedSection || !pass || !movedSection->First) return false;
  const double distanceSquared = pass->Distance * pass->Distance;
  const double nearSquared = pass->NearDistance * pass->NearDistance;
  bool pushed = false;
  for (sPLineVertex *V = movedSection->First; V; V = V->Next) {
    // Vertices ending an arc keep their place: pushing them would bend the arc.
    const bool bulged = V == movedSection->First ? V->Bulge != 0.0 : V->Prev && V->Prev->Bulge != 0.0;
    PolylineClearanceVertex *record = bulged ? nullptr : FindRecord(pass->Records, V);
    if (record) {
      sPoint foot;
      sPLineVertex *segment = nullptr;
      if (ProjectPointOntosPLineAlongDirection(&V->Point, pass->Reference, referenceSection->First,
                                               referenceSection->Last, &record->Tangent, pass->UnitLength, &foot,
                                               &segment, false, true)) {
        record->State = 2;
        sPoint t;
        if (ReferenceTangentAtFoot(segment, foot, &t) && PlanDot(t, record->Tangent) > 0.0 &&
            PushesPLineVertexFromReference(V, &foot, segment, pass->Side, pass->Distance, distanceSquared,
                                           &pass->FirstChanged, &pass->LastChanged, nearSquared, &pass->Reversal)) {
          record->Pushed = 1;
          pushed = true;
        }
      } else if (record->State < 2) {
        record->State = 1;
      }
    }
    if (V == movedSection->Last) break;
  }
  return pushed;
}

namespace {

// The second pass for one vertex met without a projection: pushed from the nearest reference vertex
// running its way. True when the vertex stays pushed.
bool PushFromNearestReferenceVertex(PolylineClearanceVertex *record, PolylineClearancePass *pass) {
  sPLineVertex *V = record->Vertex;
  const sPLine *reference = pass->Reference;
  const sPLineVertex *N = nullptr;
  double nearest = 0.0;
  if (!NearestVertexOnPolylineSection(V->Point, reference, nullptr, nullptr, &record->Tangent, N, &nearest) || !N)
    return false;
  const bool atEnd = N == reference->GetFirstVertex() || N == reference->GetLastVertex();
  const bool usable = !atEnd || nearest <= pass->Distance ||
                      (pass->Distance == 0.0 && nearest <= pass->NearDistance) || !N->Next;
  if (N->Bulge != 0.0 || !usable) return false;
  sPoint T;
  if (!PolylineSegmentTangent(N, N->Next, true, &T) || PlanDot(T, record->Tangent) <= 0.0 ||
      PolylineVertexSegmentsDotProduct(N) <= kStraightEnoughDot)
    return false;

  const double distanceSquared = pass->Distance * pass->Distance;
  const double nearSquared = pass->NearDistance * pass->NearDistance;
  bool pushed = PushesPLineVertexFromReference(V, &N->Point, N, pass->Side, pass->Distance, distanceSquared,
                                               &pass->FirstChanged, &pass->LastChanged, nearSquared, &pass->Reversal);
  if (!N->Next) {
    sPoint own{};
    const bool ownKnown = V->Next ? PolylineSegmentPointTangent(V, V->Next, &V->Point, &own)
                                  : V->Prev && PolylineSegmentPointTangent(V->Prev, V, &V->Point, &own);
    if (!pushed || (ownKnown && PlanDot(own, record->Tangent) < 0.0)) {
      // Past the reference's end: pushed instead from its foot on the end's tangent line.
      V->Point = record->Before;
      sPoint foot;
      ProjectedPointOntoLineVec2D(&N->Point, &T, &V->Point, &foot);
      pushed = PushesPLineVertexFromReference(V, &foot, N, pass->Side, pass->Distance, distanceSquared,
                                              &pass->FirstChanged, &pass->LastChanged, nearSquared, &pass->Reversal);
    }
  }
  if (V->Prev && PlanDot(PlanVector(V->Prev->Point, V->Point), record->Tangent) < 0.0) {
    V->Point = record->Before;
    pushed = false;
  }
  return pushed;
}

// A remembered vertex that the clean-up dropped no longer names a place: the polyline's end stands in.
sPLineVertex *StillThere(const sPLine *P, sPLineVertex *vertex) {
  return vertex && P->VertexBelongs(vertex) ? vertex : nullptr;
}

}  // namespace

bool SetPolylineMinDistanceToOtherPolyline(const sPLine *reference, sPLine *moved, double distance,
                                           double nearDistance, bool side) {
  if (!reference || !moved || reference == moved || reference->Vertexes() < 2 || moved->Vertexes() < 2)
    return false;
  const int32_t n = moved->Vertexes();
  auto *records = static_cast<PolylineClearanceVertex *>(std::calloc(size_t(n), sizeof(PolylineClearanceVertex)));
  sPointerMap map;
  InitialisePointerMap(&map, n);
  if (!records || map.BucketCount == 0) {
    std::free(records);
    ReleasePointerMap(&map);
    return false;
  }
  int32_t i = 0;
  for (sPLineVertex *v = moved->GetFirstVertex(); v && i < n; v = v->Next, ++i) {
    PolylineClearanceVertex &r = records[i];
    r.Vertex = v;
    r.Before = v->Point;
    if (v->Next) PolylineSegmentPointTangentN(v, v->Next, &v->Point, &r.Tangent);
    else PolylineSegmentPointTangentN(v->Prev, v, &v->Point, &r.Tangent);
    AddToPointerMap(&map, v, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&r)));
  }

  sPLineSectionBox referenceBoxes[kClearanceSectionBoxCount];
  sPLineSectionBox movedBoxes[kClearanceSectionBoxCount];
  const int32_t referenceCount = BuildsPLineClearanceSectionBoxes(reference, referenceBoxes);
  const int32_t movedCount = BuildsPLineClearanceSectionBoxes(moved, movedBoxes);
  const double margin = distance != 0.0 ? distance : nearDistance;
  GrowsPLineSectionBoxes(referenceBoxes, referenceCount, 0.5 * margin);
  GrowsPLineSectionBoxes(movedBoxes, movedCount, 0.5 * margin);

  PolylineClearancePass pass{reference, &map, side, distance, nearDistance, UnitLength(), nullptr, nullptr, false};
  bool changed = false;
  for (int32_t r = 0; r < referenceCount; ++r)
    for (int32_t m = 0; m < movedCount; ++m)
      if (SectionBoxesOverlap(referenceBoxes[r], movedBoxes[m]) &&
          PushesPLineSectionFromReference(&referenceBoxes[r], &movedBoxes[m], &pass))
        changed = true;

  for (i = 0; i < n; ++i) {
    if (records[i].State != 1) continue;
    if (PushFromNearestReferenceVertex(&records[i], &pass)) {
      records[i].Pushed = 1;
      changed = true;
    }
  }

  if (changed) {
    RemovesPLineReversals(moved, nullptr, nullptr);
    if (pass.Reversal) {
      // The remembered range is checked after every cut: a dropped vertex would make the loop search
      // refuse the range and leave the loop in place.
      for (int32_t cuts = 0; cuts < kMaxLoopRemovals; ++cuts)
        if (!RemovesPLineSelfLoop(moved, StillThere(moved, pass.FirstChanged), StillThere(moved, pass.LastChanged)))
          break;
    }
  }

  ReleasePointerMap(&map);
  std::free(records);
  return changed;
}
