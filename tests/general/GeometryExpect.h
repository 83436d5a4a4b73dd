// Point comparisons for the geometry tests: plan or 3D nearness with the numbers in the message.
#pragma once
#include "general/GEN_POINTS.h"

#include <gtest/gtest.h>

#include <cmath>

inline sPoint Pt(double x, double y, double z = 0.0) { return sPoint{x, y, z}; }

inline ::testing::AssertionResult Near2D(const sPoint &p, double x, double y, double tol = 1e-9) {
  if (std::fabs(p.x - x) <= tol && std::fabs(p.y - y) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << p.x << ", " << p.y << ") is not (" << x << ", " << y << ")";
}

inline ::testing::AssertionResult Near3D(const sPoint &p, double x, double y, double z, double tol = 1e-9) {
  if (std::fabs(p.x - x) <= tol && std::fabs(p.y - y) <= tol && std::fabs(p.z - z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << p.x << ", " << p.y << ", " << p.z << ") is not (" << x << ", " << y
                                       << ", " << z << ")";
}

// Two angles name the same direction (equal modulo 2 pi).
inline ::testing::AssertionResult SameDirection(double a, double b, double tol = 1e-9) {
  double d = std::remainder(a - b, GEN_TWO_PI);
  if (std::fabs(d) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " and " << b << " differ by " << d;
}
