/*
** Arm entry deflection: the plane constructions that bend an arm's entry past the junction centre at
** its `Deflection` (the tangent circle through the deviation point, the offset line point, the entry
** curve and its target), the deflected alignment with its optional transition arcs, the deflection grip,
** the end of the straight section, and the conversion of target points stored by old junction data.
**
** Units and signs: see jtn/JTN_ArmGeometry.h. The tolerance of the constructions is 1 mm (1000 x the
** drawing-unit factor) where a caller does not pass one; the fixed 0.001 tests of the entry curve are
** database units, as the construction has always used them.
*/
#include "jtn/JTN_ArmGeometry.h"

#include "db/DB_HostInterface.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineCleanUp.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_TOLERANCE.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_LINES.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"
#include "jtn/JTN_CALC.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

sPoint Sub(const sPoint &a, const sPoint &b) { return sPoint{a.x - b.x, a.y - b.y, 0.0}; }
sPoint AddScaled(const sPoint &a, const sPoint &v, double k) { return sPoint{a.x + k * v.x, a.y + k * v.y, 0.0}; }
double Dot(const sPoint &a, const sPoint &b) { return a.x * b.x + a.y * b.y; }
double Len(const sPoint &v) { return std::hypot(v.x, v.y); }
sPoint LeftNormal(const sPoint &d) { return sPoint{-d.y, d.x, 0.0}; }
sPoint RightNormal(const sPoint &d) { return sPoint{d.y, -d.x, 0.0}; }
// The plan unit vector of v; false for a zero vector.
bool Unit(const sPoint &v, sPoint *out) {
  const double l = Len(v);
  if (!(l > 0.0) || !std::isfinite(l)) return false;
  *out = sPoint{v.x / l, v.y / l, 0.0};
  return true;
}
sPoint Direction(double angle) { return sPoint{std::cos(angle), std::sin(angle), 0.0}; }
// The plan foot of pt on the line through origin along the unit direction, from the offset along it (a
// second point origin + direction would lose the direction's digits far from the origin).
sPoint Foot(const sPoint &origin, const sPoint &unitDirection, const sPoint &pt) {
  return AddScaled(origin, unitDirection, Dot(Sub(pt, origin), unitDirection));
}

const JunctionRoundabout *Roundabout(const Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<const JunctionRoundabout *>(junction)
                                                            : nullptr;
}
double Millimetre(const Junction *junction) { return 1000.0 * JunctionUnitFactor(junction); }
// The deflection as the constructions take it: stored for right-hand traffic.
double SignedDeflection(const Junction *junction, const JunctionArm *arm) {
  return junction->HostData.DrivingConvention == kDriveRightHand ? arm->Deflection : -arm->Deflection;
}

// The point at parameter f of the quadratic curve from p through the pull of k to q.
sPoint QuadraticPoint(const sPoint &p, const sPoint &k, const sPoint &q, double f) {
  const double a = (1.0 - f) * (1.0 - f), b = 2.0 * f * (1.0 - f), c = f * f;
  return sPoint{a * p.x + b * k.x + c * q.x, a * p.y + b * k.y + c * q.y, 0.0};
}

}  // namespace

double DistanceAlongOffsetChord(double a, double m, double L) {
  const double mm = std::min(a, m);
  return std::sqrt((std::sqrt(std::max(0.0, a * a - mm * mm)) + L) * (std::sqrt(std::max(0.0, a * a - mm * mm)) + L) +
                   mm * mm);
}

const sPoint &CalcNearerPoint(const sPoint &P, const sPoint &A, const sPoint &B) {
  const double da = (A.x - P.x) * (A.x - P.x) + (A.y - P.y) * (A.y - P.y) + (A.z - P.z) * (A.z - P.z);
  const double db = (B.x - P.x) * (B.x - P.x) + (B.y - P.y) * (B.y - P.y) + (B.z - P.z) * (B.z - P.z);
  return da < db ? A : B;
}

bool CalcDeflectionTangentCircle(const sPoint *P, const sPoint *d, const sPoint *C, double R, double t,
                                 double tolerance, sPoint *S, double *rho, sPoint *T, double *limit, bool *straight) {
  if (!P || !d || !C || !S || !rho || !T || !limit || !straight) return false;
  sPoint n{};
  if (!Unit(LeftNormal(*d), &n)) return false;
  const double along = Dot(Sub(*C, *P), n);
  const sPoint F = Foot(*P, n, *C);
  const double h = std::fabs(along);
  const double q = Distance2DSQRD(P, C);
  sPoint u{};
  if (h * h > tolerance * tolerance) {
    *straight = false;
    *rho = (q - t * t) / (2.0 * h);
    u = along < 0.0 ? sPoint{-n.x, -n.y, 0.0} : n;
    *S = AddScaled(*P, u, *rho);
    sPoint cross[2]{};
    const int32_t found = IntersectCircleAndCircle(S, std::fabs(*rho), C, t, cross);
    if (found < 1) return false;
    *T = found == 1 ? cross[0] : CalcNearerPoint(*P, cross[0], cross[1]);
    T->z = 0.0;
  } else {
    *straight = true;
    *S = sPoint{};
    *rho = 0.0;
    u = n;
    if (!Unit(n, &u)) return false;
    sPoint dd{};
    Unit(*d, &dd);
    *T = AddScaled(*C, dd, -t);
  }
  if (!(2.0 * R + h != 0.0)) return false;
  const double a = (q - R * R) / (2.0 * R + h);
  const sPoint G = AddScaled(F, u, a - h);
  if (!(a + R != 0.0)) return false;
  const sPoint H = AddScaled(G, Sub(*C, G), a / (a + R));
  *limit = ProjectedPointOntoLineDistance(T, C, &H);
  return true;
}

bool CalcOffsetLinePoint(double m, const sPoint *u, const sPoint *C, double R, sPoint *Q) {
  if (!u || !C || !Q) return false;
  const double k = R * R - m * m;
  if (!(k > 0.0)) return false;
  *Q = AddScaled(AddScaled(*C, *u, -std::sqrt(k)), LeftNormal(*u), m);
  return true;
}

bool CalcArmDeflectionCurve(const sPoint *P, const sPoint *d, const sPoint *C, double t, double R, double m,
                            double tolerance, sPoint *centre, double *radius, sPoint *tangent, sPoint *direction,
                            double *limit, bool *straight) {
  if (!P || !d || !C || !centre || !radius || !tangent || !direction || !limit || !straight) return false;
  sPoint S{}, T{};
  double rho = 0.0;
  if (!CalcDeflectionTangentCircle(P, d, C, R, t, tolerance, &S, &rho, &T, limit, straight)) return false;
  *limit = std::min(*limit, R);
  sPoint u{};
  if (!Unit(Sub(*C, T), &u)) return false;
  // An offset within the caller's tolerance (a millimetre) is none: the designer's line through the
  // tangent point itself.
  if (std::fabs(m) <= tolerance) {
    *centre = S;
    *radius = rho;
    *tangent = T;
    *direction = u;
    return true;
  }
  m = std::clamp(m, -std::fabs(*limit), std::fabs(*limit));
  sPoint Q{};
  if (!CalcOffsetLinePoint(m, &u, C, t, &Q)) return false;
  sPoint w{};
  if (!*straight) {
    if (!Unit(Sub(S, *P), &w)) return false;
  } else {
    w = m > 0.0 ? RightNormal(*d) : LeftNormal(*d);
  }
  const double along = Dot(Sub(Q, *P), w);
  const sPoint F2 = Foot(*P, w, Q);
  const double h2 = std::fabs(along);
  // A tangent point on the approach line itself has no circle through it: no radius, not an infinite one.
  if (!(h2 > 0.0)) return false;
  const double r = Distance2DSQRD(&Q, P) / (2.0 * h2);  // (|F2 - Q|^2 + h2^2) / (2 h2)
  const double sign = Len(Sub(F2, S)) > rho ? -1.0 : 1.0;
  sPoint c = AddScaled(*P, w, sign * r);
  // The other side when this centre is not r from Q (beyond the caller's tolerance); rounding of long radii
  // is no reason to flip.
  const sPoint other = AddScaled(*P, w, -sign * r);
  if (std::fabs(Len(Sub(c, Q)) - r) > tolerance && std::fabs(Len(Sub(other, Q)) - r) < std::fabs(Len(Sub(c, Q)) - r))
    c = other;
  *centre = c;
  *radius = r;
  *tangent = Q;
  *direction = u;
  return true;
}

bool CalcArmDeflectionTarget(Junction *junction, JunctionArm *arm, double m, const sPoint *P, const sPoint *d,
                             double *angle, double *distance) {
  const JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm || !P || !d || !angle || !distance) return false;
  const double R = r->InscribedCircleRadius();
  const sPoint &C = junction->Location;
  *distance = R / 2.0;
  sPoint S{}, T{};
  double rho = 0.0, limit = 0.0;
  bool straight = false;
  if (!CalcDeflectionTangentCircle(P, d, &C, R, R, Millimetre(junction), &S, &rho, &T, &limit, &straight)) return false;
  // No deflection: an offset the circle's size cannot tell from none (a converted deflection carries the
  // rounding of the drawing's coordinates).
  if (straight && std::fabs(m) <= LengthTolerance(R, PlanMagnitude({&C, P}))) {
    *angle = CalcAngle(&C, &T);
    return true;
  }
  sPoint u{}, Q{};
  if (!Unit(Sub(C, T), &u) || !CalcOffsetLinePoint(m, &u, &C, R, &Q)) return false;
  *angle = CalcAngle(&C, &Q);
  // The curve that the control points P, K and Q make is searched for the point nearest the half-radius
  // circle, from nine tenths of the way down to half way.
  sPoint K{};
  GetArmCurveControlPoint(&K, junction, arm);
  const double half2 = (R / 2.0) * (R / 2.0);
  double best = 0.0, previousF = 0.0;
  sPoint bestX{};
  bool any = false;
  for (int32_t i = 0;; ++i) {
    const double f = 0.9 - 0.03 * i;
    if (f < 0.5 - 1e-12) break;
    const sPoint X = QuadraticPoint(*P, K, Q, f);
    const double v = Distance2DSQRD(&C, &X) - half2;
    if (v < 0.0) {
      // The crossing lies between the previous fraction (outside) and this one (inside): halve the step
      // until the point lies on the circle.
      double outside = i == 0 ? 1.0 : previousF, inside = f;
      for (int32_t k = 0; k < 200 && std::fabs(outside - inside) > 1e-15; ++k) {
        const double mid = (outside + inside) / 2.0;
        const sPoint M = QuadraticPoint(*P, K, Q, mid);
        (Distance2DSQRD(&C, &M) < half2 ? inside : outside) = mid;
      }
      const sPoint Z = QuadraticPoint(*P, K, Q, (outside + inside) / 2.0);
      *angle = CalcAngle(&C, &Z);
      *distance = R / 2.0;
      return true;
    }
    if (!any || v < best) {
      best = v;
      bestX = X;
      any = true;
    }
    previousF = f;
  }
  *angle = CalcAngle(&C, &bestX);
  *distance = Distance2D(&C, &bestX);
  return true;
}

bool GetArmStraightSectionEnd(const Junction *junction, const JunctionArm *arm, sPoint *out) {
  if (!junction || !arm || !out) return false;
  const sPLineVertex *last = arm->AdjustedAlignment.GetLastVertex();
  if (!last) return false;
  const double L = arm->StraightSectionLength;
  if (!(L > 0.0)) {
    *out = last->Point;
    return true;
  }
  const sPLineVertex *before = last->PreviousVertex();
  if (!before) return false;
  VectorEnd(&last->Point, L, CalcAngle(&before->Point, &last->Point), out);
  return true;
}

bool CalcArmDeflectionGripPoint(Junction *junction, JunctionArm *arm, sPoint *out) {
  const JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm || !out) return false;
  sPoint P{};
  double angle = 0.0;
  if (!GetArmDeviationPoint(junction, arm, &P, &angle)) return false;
  const sPoint d = Direction(angle);
  const double R = r->InscribedCircleRadius();
  const double t = DistanceAlongOffsetChord(R, arm->Deflection, arm->StraightSectionLength);
  sPoint S{}, T{};
  double rho = 0.0, limit = 0.0;
  bool straight = false;
  if (!CalcDeflectionTangentCircle(&P, &d, &junction->Location, R, t, Millimetre(junction), &S, &rho, &T, &limit,
                                   &straight))
    return false;
  sPoint u{};
  const sPLineVertex *E = arm->AdjustedAlignment.GetLastVertex();
  if (!E || !Unit(Sub(junction->Location, T), &u)) return false;
  *out = AddScaled(E->Point, u, R / 4.0);
  return true;
}

bool CalcArmTransitionArcs(Junction *junction, JunctionArm *arm, double TR, const sPoint *u, const sPoint *T,
                           sPoint *X, const sPoint *P, const sPoint *d, sPoint *Y, sPoint *J, double *rY) {
  if (!junction || !arm || !u || !T || !X || !P || !d || !Y || !J || !rY) return false;
  const sPoint &C = junction->Location;
  const double m = SignedDeflection(junction, arm);
  const sPoint n = m > 0.0 ? RightNormal(*u) : LeftNormal(*u);
  *X = AddScaled(*T, n, TR);
  sPoint n2{};
  if (!Unit(LeftNormal(*d), &n2)) return false;
  const sPoint F = Foot(*P, n2, *X);
  const double a = Len(Sub(F, *P));
  const double N = a * a + Distance2DSQRD(&F, X) - TR * TR;
  sPLine ray;
  const sPoint rayEnd = AddScaled(*P, *d, MelbrinCadEntity::_1km(junction));
  ray.Add(P, 0.0, 0, 0, nullptr);
  ray.Add(&rayEnd, 0.0, 0, 0, nullptr);
  const sPoint lineEnd = AddScaled(C, *u, MelbrinCadEntity::_10m(junction));
  double g = 1.0, denominator = 0.0;
  const bool centreWithX = TwoPointsOnSameSideOfPolyline(&ray, C, *X);
  if (SideOfLine(&C, &lineEnd, &arm->DeviationPoint) == SideOfLine(&C, &lineEnd, T)) {
    g = centreWithX ? 1.0 : -1.0;
    denominator = 2.0 * (g * a + TR);
  } else if (centreWithX) {
    sPLine crossings;
    const int32_t hits = IntersectsPLineAndCircle(&crossings, &ray, *X, TR, nullptr, nullptr);
    crossings.Drop();
    g = hits > 0 ? -1.0 : 1.0;
    denominator = 2.0 * g * (a - TR);
  } else {
    denominator = 2.0 * (a + TR);
  }
  ray.Drop();
  sPoint toF{};
  // A zero denominator or a foot on P itself leaves the approach arc without a centre: no arcs.
  if (denominator == 0.0 || !Unit(Sub(F, *P), &toF)) return false;
  const double radius = N / denominator;
  *Y = AddScaled(*P, toF, g * radius);
  *rY = std::fabs(radius);
  sPoint cross[2]{};
  const int32_t found = IntersectCircleAndCircle(X, TR, Y, *rY, cross);
  if (found < 1) return false;
  *J = found == 1 ? cross[0] : CalcNearerPoint(*P, cross[0], cross[1]);
  J->z = 0.0;
  return true;
}

namespace {

// The step along an arc of the radius at which a chord's sagitta reaches the tolerance, or the kerb
// width where that is longer: a transition arc of kilometres in kerb-width steps gave thousands of
// points the tolerance does not need.
double ArcChordStep(double radius, double kerbStep, double tolerance) {
  if (!(radius > tolerance)) return kerbStep;
  return std::max(kerbStep, 2.0 * radius * std::acos(1.0 - tolerance / radius));
}

// The step along a run of this length: the kerb width, or a ten-thousandth of the run where that is longer
// (runs of up to kilometres keep their kerb-width steps). A centre far from its arms (a design program's
// record whose centre is off by kilometres) made runs of millions of kerb-width steps, each point then
// offset, cut and copied by every later stage, until the machine ran out of memory; a straight gains
// nothing from more points, and an arc of radius r and turn a in ten thousand chords stays within
// r a^2 / 8e8 of its circle.
constexpr double kMostRunSteps = 10000.0;
double RunStep(double length, double kerbStep) { return std::max(kerbStep, length / kMostRunSteps); }

// The turn from `from` to `to` about the centre in the sense in which `direction` leaves `from`, in
// [0, 2 pi).
double TurnAbout(const sPoint &centre, const sPoint &from, const sPoint &to, const sPoint &direction) {
  const sPoint a = Sub(from, centre), b = Sub(to, centre);
  double turn = std::atan2(a.x * b.y - a.y * b.x, Dot(a, b));
  const bool anticlockwise = a.x * direction.y - a.y * direction.x > 0.0;
  if (!anticlockwise) turn = -turn;
  if (turn < 0.0) turn += 2.0 * std::numbers::pi;
  return turn;
}

}  // namespace

bool BuildArmDeflectedAlignment(Junction *junction, JunctionArm *arm) {
  const JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm) return false;
  if (!BuildArmStraightSection(junction, arm)) return false;
  const double b = GetArmCurbWidth(junction, arm) > 0.0 ? GetArmCurbWidth(junction, arm) : 1.0;
  const double mm = Millimetre(junction), L = arm->StraightSectionLength, R = r->InscribedCircleRadius();
  const sPoint P = arm->DeviationPoint;
  const sPoint d = Direction(arm->DeviationPointAngle);
  const double m = SignedDeflection(junction, arm);
  const double t = DistanceAlongOffsetChord(R, arm->Deflection, L);
  sPoint S{}, T{}, u{};
  double rho = 0.0, limit = 0.0;
  bool straight = false;
  if (!CalcArmDeflectionCurve(&P, &d, &junction->Location, t, R, m, mm, &S, &rho, &T, &u, &limit, &straight))
    return false;
  sPLine W;
  bool made = false;
  const double TR = arm->TransitionArcRadius;
  if (straight && std::fabs(arm->Deflection) < mm) {
    made = AddLineStepPointsTosPLine(&P, &T, RunStep(Distance2D(&P, &T), b), &W, false);
  } else if (TR > 0.0 && L > 0.0 && arm->Deflection != 0.0) {
    sPoint X{}, Y{}, J{};
    double rY = 0.0;
    sPoint toJ{}, w{};
    // Two arcs that lead from the approach into the deflected line each turn by less than a half turn:
    // a radius too large for the room between them meets the approach circle only the long way round,
    // kilometres of curve that no road takes. No arcs then.
    const bool fitted = CalcArmTransitionArcs(junction, arm, TR, &u, &T, &X, &P, &d, &Y, &J, &rY) &&
                        Unit(Sub(J, X), &toJ) && (w = m > 0.0 ? LeftNormal(toJ) : RightNormal(toJ), true) &&
                        TurnAbout(X, T, J, w) < std::numbers::pi && TurnAbout(Y, P, J, d) < std::numbers::pi;
    if (fitted) {
      sPLine arc;
      if (AddArcChordsTosPLine(&X, &T, &J, &w, ArcChordStep(TR, b, mm), &arc, mm, false, nullptr)) {
        RemovesPLineShortEndSegments(&arc, b / 2.0, true, true, &X, TR);
        if (AddArcChordsTosPLine(&Y, &P, &J, &d, ArcChordStep(rY, b, mm), &W, mm, false, nullptr)) {
          RemovesPLineShortEndSegments(&W, b / 2.0, true, true, &Y, rY);
          if (sPLineVertex *last = W.GetLastVertex()) DropsPLineVertex(last);
          AppendsPLine(&W, &arc, 1);
          made = true;
        }
      }
      arc.Drop();
    }
  } else {
    made = AddArcChordsTosPLine(&S, &P, &T, &d, RunStep(rho * TurnAbout(S, P, T, d), b), &W, mm, false, nullptr);
    if (made) RemovesPLineShortEndSegments(&W, b / 2.0, true, true, &S, rho);
  }
  if (!made) {
    W.Drop();
    return false;
  }
  if (W.GetFirstVertex()) {
    if (!(L > 0.0)) {
      arm->IntersectPoint = T;
    } else {
      const sPoint E = AddScaled(T, u, L);
      arm->IntersectPoint = E;
      if (sPLineVertex *last = W.GetLastVertex()) DropsPLineVertex(last);
      if (!AddLineStepPointsTosPLine(&T, &E, RunStep(L, b), &W, true)) W.Add(&E, 0.0, 0, 0, nullptr);
    }
    if (sPLineVertex *last = arm->AdjustedAlignment.GetLastVertex()) DropsPLineVertex(last);
    AppendsPLine(&arm->AdjustedAlignment, &W, 0);
  }
  W.Drop();
  return true;
}

bool BuildArmTargetCurve(Junction *junction, JunctionArm *arm, double angle, double length, sPLine *out) {
  if (!Roundabout(junction) || !arm || !out) return false;
  out->Drop();
  sPoint control[3];
  GetArmCurveControlPoint(&control[1], junction, arm);
  control[0] = arm->DeviationPoint;
  control[2] = AddScaled(junction->Location, Direction(angle), length);
  sPoint crossing{};
  return BuildArmCurveToCircle(junction, arm, control, out, &crossing);
}

// The deflection is read off the target's direction: the deflected line through the target's point on
// the inscribed circle, parallel to the undeflected entry T -> C, passes the centre at the offset that
// CalcOffsetLinePoint turns back into that point. A converted arm whose new curve ends more than 20 m
// from the old one has that distance taken off its deflection's size.
bool ConvertArmTargetPointToDeflection(Junction *junction, JunctionArm *arm, double angle, double length,
                                       double *deflection) {
  const JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm || !deflection) return false;
  sPLine curve;
  if (!BuildArmTargetCurve(junction, arm, angle, length, &curve) || curve.Vertexes() < 2) {
    curve.Drop();
    return false;
  }
  const sPoint P = curve.GetFirstVertex()->Point, E1 = curve.GetLastVertex()->Point;
  curve.Drop();
  // The curve leaves its start towards its second control point (the B-spline's tangent there).
  sPoint K{}, d{};
  GetArmCurveControlPoint(&K, junction, arm);
  const bool direction = Unit(Sub(K, P), &d);
  const double R = r->InscribedCircleRadius(), mm = Millimetre(junction);
  const sPoint &C = junction->Location;
  sPoint S{}, T{}, u{};
  double rho = 0.0, limit = 0.0;
  bool straight = false;
  if (!direction || !CalcDeflectionTangentCircle(&P, &d, &C, R, R, mm, &S, &rho, &T, &limit, &straight) ||
      !Unit(Sub(C, T), &u))
    return false;
  double m = R * Dot(Direction(angle), LeftNormal(u));
  // The curve the converted deflection gives, against the old one.
  double newAngle = 0.0, newDistance = 0.0;
  sPLine again;
  if (CalcArmDeflectionTarget(junction, arm, m, &P, &d, &newAngle, &newDistance) &&
      BuildArmTargetCurve(junction, arm, newAngle, newDistance, &again) && again.GetLastVertex()) {
    const double apart = Distance2D(&E1, &again.GetLastVertex()->Point);
    if (apart > 20.0 * MelbrinCadEntity::_1m(junction)) m += m < 0.0 ? apart : -apart;
  }
  again.Drop();
  *deflection = junction->HostData.DrivingConvention == kDriveRightHand ? m : -m;
  return true;
}
