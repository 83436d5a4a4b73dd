/*
** Numeric searches of one variable, free of any unit: the caller gives the bracket, the place tolerance
** and the value's closeness in its own units.
*/
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// The least of f over [a, b], where f has one least value there, to within tolerance of its place (*at),
// or sooner to within enough of its value: Brent's search, parabolas through the three best values where
// they fall well inside the bracket and golden sections where not (a kink, a value of none: the largest
// double), so that a smooth least takes a few values and any other no more than golden sections would.
// The value is known closely enough once the bracket is no wider than coarse and each of its ends has a
// value: on either side of the best place, the line from it through the other end's value bounds a
// rounded least from below, and both bounds lie within enough of the best value. Near a smooth least the
// value settles long before the place does (the value differs with the square of the place's error), so
// that most of the values the place alone would ask for are saved; a kink keeps its ends steep and is
// searched to the place.
template <typename F>
double BrentLeast(double a, double b, F &&f, double tolerance, double coarse, double enough, double *at) {
  constexpr double kGolden = 0.3819660112501051;
  constexpr double kNone = std::numeric_limits<double>::max();
  double x = a + kGolden * (b - a), w = x, v = x;
  double fx = f(x), fw = fx, fv = fx;
  double fa = kNone, fb = kNone;  // the ends' values, once an end is a place the search has valued
  double d = 0.0, e = 0.0;
  for (int32_t i = 0; i < 100 && b - a > 0.0; ++i) {
    const double m = 0.5 * (a + b), t1 = tolerance, t2 = 2.0 * t1;
    if (std::fabs(x - m) <= t2 - 0.5 * (b - a)) break;
    if (b - a <= coarse && fa < kNone && fb < kNone && fx < kNone && a < x && x < b &&
        (fb - fx) * (x - a) <= enough * (b - x) && (fa - fx) * (b - x) <= enough * (x - a))
      break;
    bool golden = true;
    if (std::fabs(e) > t1) {
      const double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw), p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0) p = -p;
      else q = -q;
      const double before = e;
      e = d;
      if (std::isfinite(p) && std::isfinite(q) && std::fabs(p) < std::fabs(0.5 * q * before) && p > q * (a - x) &&
          p < q * (b - x)) {
        d = p / q;
        const double u = x + d;
        if (u - a < t2 || b - u < t2) d = m >= x ? t1 : -t1;
        golden = false;
      }
    }
    if (golden) {
      e = x >= m ? a - x : b - x;
      d = kGolden * e;
    }
    const double u = std::fabs(d) >= t1 ? x + d : x + (d > 0.0 ? t1 : -t1);
    const double fu = f(u);
    if (fu <= fx) {
      if (u >= x) a = x, fa = fx;
      else b = x, fb = fx;
      v = w, fv = fw, w = x, fw = fx, x = u, fx = fu;
    } else {
      if (u < x) a = u, fa = fu;
      else b = u, fb = fu;
      if (fu <= fw || w == x) {
        v = w, fv = fw, w = u, fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u, fv = fu;
      }
    }
  }
  *at = x;
  return fx;
}
