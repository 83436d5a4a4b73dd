/*
** The matrix stack: 32 affine 4x4 matrices of doubles, of which the top one is current. Objects are
** moved, rotated, scaled and mirrored by building the current matrix and transforming their points.
** Owns sMatrix, a plain record without a record header (the host hands it to the objects' transforms).
**
** Conventions: points are column vectors, (x, y, z) -> (m0 x + m1 y + m2 z + m3, m4 x + ..., m8 x + ...);
** operations post-multiply, so after MatrixTranslate and then MatrixScale a point is scaled first.
** Angles are radians unless the name ends in "Deg". Surprises kept on purpose: MatrixRotateRad turns
** points the opposite way to the right-handed rotation, and MatrixPush/MatrixPop return 0 when done
** and 1 at the ends of the stack (the reverse of the engine's usual 1 for success).
*/
#pragma once
#include "general/GEN_POINTS.h"

#include <cstddef>
#include <cstdint>

enum { MATRIX_STACK_DEPTH = 32 };

struct sMatrix {
  double Matrices[MATRIX_STACK_DEPTH][16];  // matrix k row by row: m0..m3 / m4..m7 / m8..m11 / m12..m15
  uint32_t Top;                             // index 0..31 of the current matrix
};
static_assert(sizeof(sMatrix) == 4104, "sMatrix is 4,104 bytes");
static_assert(offsetof(sMatrix, Top) == 4096, "the top index of sMatrix lies at byte 4,096");

// Top = 0 and matrix 0 = identity; the other matrices keep their values. Null stack: nothing.
void MatrixInit(sMatrix *stack);
// Closes a use of the stack; does nothing.
void MatrixFinish(sMatrix *stack);
// Copies the current matrix into the next slot and makes it current: 0. At the top of the stack (31) or
// for a null stack: 1, nothing changed.
int32_t MatrixPush(sMatrix *stack);
// Makes the previous matrix current: 0. At the bottom (0) or for a null stack: 1, nothing changed.
int32_t MatrixPop(sMatrix *stack);

// current = identity.
void MatrixLoadIdentity(sMatrix *stack);
// current = m0..m15 in row order.
void MatrixLoad(sMatrix *stack, double m0, double m1, double m2, double m3, double m4, double m5, double m6,
                double m7, double m8, double m9, double m10, double m11, double m12, double m13, double m14,
                double m15);
// Sets element (row, column) of the current matrix; rows and columns outside 0..3 are ignored.
void MatrixLoadRC(sMatrix *stack, int32_t row, int32_t column, double value);
// current of result = current of a x current of b as affine matrices (fourth rows taken as 0 0 0 1);
// the fourth row of the result is not written. result must differ from a and b. Nothing when any is null.
void MatrixMultiply(sMatrix *result, const sMatrix *a, const sMatrix *b);

// current = current x translation(x, y, z).
void MatrixTranslate(sMatrix *stack, double x, double y, double z);
// MatrixTranslate by the point; nothing for a null point.
void MatrixTranslatePt(sMatrix *stack, const sPoint *point);
// current = current x scale(sx, sy, sz); a negative factor mirrors.
void MatrixScale(sMatrix *stack, double sx, double sy, double sz);
// current = current x transpose(R), R the right-handed rotation by angle (radians) about the axis
// (x, y, z), normalised here: points turn clockwise about the axis seen from its tip. A zero axis
// leaves the matrix unchanged.
void MatrixRotateRad(sMatrix *stack, double angle, double x, double y, double z);
// Plan rotation about (x, y, z): a positive angle (radians) turns points anticlockwise.
void MatrixXYRotateAboutRad(sMatrix *stack, double angle, double x, double y, double z);
// The same with the angle in degrees.
void MatrixXYRotateAboutDeg(sMatrix *stack, double angleDeg, double x, double y, double z);

// Load the first three rows of the current matrix with the rotation about x, y or z (radians,
// anticlockwise seen from the axis tip); the translation and anything else in those rows is replaced,
// the fourth row is untouched. Null stack: nothing.
void MatrixXAxisRotation(sMatrix *stack, double angle);
void MatrixYAxisRotation(sMatrix *stack, double angle);
void MatrixZAxisRotation(sMatrix *stack, double angle);
// Resets the stack (MatrixInit) and makes matrix 0 = Rz x Ry x Rx: points turn about x first, then y,
// then z. Null stack: nothing.
void MatrixCompoundXYZRotations(sMatrix *stack, double angleX, double angleY, double angleZ);
// The same with the angles in degrees.
void MatrixCompoundXYZRotationsDeg(sMatrix *stack, double angleX, double angleY, double angleZ);

// out = the current matrix applied to in (in and out may be the same point). Null arguments: nothing.
void MatrixTransform(const sMatrix *stack, const sPoint *in, sPoint *out);
// The point transformed in place.
void MatrixTransformPt(const sMatrix *stack, sPoint *point);
// Whether the current matrix mirrors the plan (its x-y part has a negative determinant): every turn,
// and so every bulge or arc direction, is reversed by it. False for a null stack.
bool MatrixMirrorsPlan(const sMatrix *stack);
// The direction angle (radians from +X, in -pi..pi) at origin after the transform of the direction
// *angle there: transforms origin and the point 10 units from it along the angle and takes atan2 of the
// plan difference. Null arguments: nothing.
void MatrixTransformAngle(const sMatrix *stack, const sPoint *origin, double *angle);
