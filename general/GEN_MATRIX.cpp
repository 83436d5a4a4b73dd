/*
** The matrix stack (see GEN_MATRIX.h for the conventions). Every operation works on the top matrix in
** place; only MatrixMultiply writes one stack from two others.
*/
#include "general/GEN_MATRIX.h"

#include "general/GEN_POINTS.h"

#include <cmath>
#include <cstring>

namespace {

double *Current(sMatrix *stack) { return stack->Matrices[stack->Top]; }
const double *Current(const sMatrix *stack) { return stack->Matrices[stack->Top]; }

void SetIdentity(double *m) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

// Replaces the first three rows with the given 3x3 block and a zero translation.
void LoadRotationRows(double *m, const double r[3][3]) {
  for (int row = 0; row < 3; ++row) {
    m[row * 4 + 0] = r[row][0];
    m[row * 4 + 1] = r[row][1];
    m[row * 4 + 2] = r[row][2];
    m[row * 4 + 3] = 0.0;
  }
}

}  // namespace

void MatrixInit(sMatrix *stack) {
  if (!stack) return;
  stack->Top = 0;
  SetIdentity(stack->Matrices[0]);
}

void MatrixFinish(sMatrix *) {}

int32_t MatrixPush(sMatrix *stack) {
  if (!stack || stack->Top >= MATRIX_STACK_DEPTH - 1) return 1;
  std::memcpy(stack->Matrices[stack->Top + 1], stack->Matrices[stack->Top], sizeof(stack->Matrices[0]));
  ++stack->Top;
  return 0;
}

int32_t MatrixPop(sMatrix *stack) {
  if (!stack || stack->Top == 0) return 1;
  --stack->Top;
  return 0;
}

void MatrixLoadIdentity(sMatrix *stack) {
  if (!stack) return;
  SetIdentity(Current(stack));
}

void MatrixLoad(sMatrix *stack, double m0, double m1, double m2, double m3, double m4, double m5, double m6,
                double m7, double m8, double m9, double m10, double m11, double m12, double m13, double m14,
                double m15) {
  if (!stack) return;
  const double values[16] = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15};
  std::memcpy(Current(stack), values, sizeof(values));
}

void MatrixLoadRC(sMatrix *stack, int32_t row, int32_t column, double value) {
  if (!stack || row < 0 || row > 3 || column < 0 || column > 3) return;
  Current(stack)[row * 4 + column] = value;
}

void MatrixMultiply(sMatrix *result, const sMatrix *a, const sMatrix *b) {
  if (!result || !a || !b) return;
  const double *A = Current(a);
  const double *B = Current(b);
  double *C = Current(result);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      C[i * 4 + j] = A[i * 4 + 0] * B[0 * 4 + j] + A[i * 4 + 1] * B[1 * 4 + j] + A[i * 4 + 2] * B[2 * 4 + j];
    C[i * 4 + 3] = A[i * 4 + 0] * B[3] + A[i * 4 + 1] * B[7] + A[i * 4 + 2] * B[11] + A[i * 4 + 3];
  }
}

void MatrixTranslate(sMatrix *stack, double x, double y, double z) {
  if (!stack) return;
  double *m = Current(stack);
  // current x T(x, y, z): only the fourth column changes, by the first three columns applied to (x, y, z).
  for (int row = 0; row < 4; ++row) m[row * 4 + 3] += m[row * 4 + 0] * x + m[row * 4 + 1] * y + m[row * 4 + 2] * z;
}

void MatrixTranslatePt(sMatrix *stack, const sPoint *point) {
  if (!point) return;
  MatrixTranslate(stack, point->x, point->y, point->z);
}

void MatrixScale(sMatrix *stack, double sx, double sy, double sz) {
  if (!stack) return;
  double *m = Current(stack);
  for (int row = 0; row < 4; ++row) {
    m[row * 4 + 0] *= sx;
    m[row * 4 + 1] *= sy;
    m[row * 4 + 2] *= sz;
  }
}

void MatrixRotateRad(sMatrix *stack, double angle, double x, double y, double z) {
  if (!stack) return;
  const double length = std::sqrt(x * x + y * y + z * z);
  // A rotation about no axis has no meaning; the matrix is left as it is rather than filled with NaNs.
  if (length == 0.0) return;
  x /= length;
  y /= length;
  z /= length;
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  const double R[3][3] = {{x * x * t + c, x * y * t - z * s, x * z * t + y * s},
                          {x * y * t + z * s, y * y * t + c, y * z * t - x * s},
                          {x * z * t - y * s, y * z * t + x * s, z * z * t + c}};
  double *m = Current(stack);
  for (int row = 0; row < 4; ++row) {
    const double r0 = m[row * 4 + 0], r1 = m[row * 4 + 1], r2 = m[row * 4 + 2];
    // Element j becomes the dot product of the row with row j of R: the row times transpose(R).
    for (int j = 0; j < 3; ++j) m[row * 4 + j] = r0 * R[j][0] + r1 * R[j][1] + r2 * R[j][2];
  }
}

void MatrixXYRotateAboutRad(sMatrix *stack, double angle, double x, double y, double z) {
  MatrixTranslate(stack, x, y, z);
  // The rotation turns points clockwise about its axis, so the axis points down to turn anticlockwise.
  MatrixRotateRad(stack, angle, 0.0, 0.0, -1.0);
  MatrixTranslate(stack, -x, -y, -z);
}

void MatrixXYRotateAboutDeg(sMatrix *stack, double angleDeg, double x, double y, double z) {
  MatrixXYRotateAboutRad(stack, angleDeg * GEN_PI / 180.0, x, y, z);
}

void MatrixXAxisRotation(sMatrix *stack, double angle) {
  if (!stack) return;
  const double c = std::cos(angle), s = std::sin(angle);
  const double r[3][3] = {{1.0, 0.0, 0.0}, {0.0, c, -s}, {0.0, s, c}};
  LoadRotationRows(Current(stack), r);
}

void MatrixYAxisRotation(sMatrix *stack, double angle) {
  if (!stack) return;
  const double c = std::cos(angle), s = std::sin(angle);
  const double r[3][3] = {{c, 0.0, s}, {0.0, 1.0, 0.0}, {-s, 0.0, c}};
  LoadRotationRows(Current(stack), r);
}

void MatrixZAxisRotation(sMatrix *stack, double angle) {
  if (!stack) return;
  const double c = std::cos(angle), s = std::sin(angle);
  const double r[3][3] = {{c, -s, 0.0}, {s, c, 0.0}, {0.0, 0.0, 1.0}};
  LoadRotationRows(Current(stack), r);
}

void MatrixCompoundXYZRotations(sMatrix *stack, double angleX, double angleY, double angleZ) {
  if (!stack) return;
  // Scratch stacks: MatrixMultiply needs a result distinct from its operands.
  sMatrix rx, ry, rz, zy;
  MatrixInit(&rx);
  MatrixXAxisRotation(&rx, angleX);
  MatrixInit(&ry);
  MatrixYAxisRotation(&ry, angleY);
  MatrixInit(&rz);
  MatrixZAxisRotation(&rz, angleZ);
  MatrixInit(&zy);
  MatrixMultiply(&zy, &rz, &ry);
  MatrixInit(stack);
  MatrixMultiply(stack, &zy, &rx);
}

void MatrixCompoundXYZRotationsDeg(sMatrix *stack, double angleX, double angleY, double angleZ) {
  const double toRad = 0.017453292519943295;
  MatrixCompoundXYZRotations(stack, angleX * toRad, angleY * toRad, angleZ * toRad);
}

void MatrixTransform(const sMatrix *stack, const sPoint *in, sPoint *out) {
  if (!stack || !in || !out) return;
  const double *m = Current(stack);
  const double x = in->x, y = in->y, z = in->z;
  out->x = m[0] * x + m[1] * y + m[2] * z + m[3];
  out->y = m[4] * x + m[5] * y + m[6] * z + m[7];
  out->z = m[8] * x + m[9] * y + m[10] * z + m[11];
}

void MatrixTransformPt(const sMatrix *stack, sPoint *point) { MatrixTransform(stack, point, point); }

bool MatrixMirrorsPlan(const sMatrix *stack) {
  if (!stack) return false;
  const double *m = Current(stack);
  return m[0] * m[5] - m[1] * m[4] < 0.0;
}

void MatrixTransformAngle(const sMatrix *stack, const sPoint *origin, double *angle) {
  if (!stack || !origin || !angle) return;
  // The transform is affine: the difference of the origin and the point 10 units along the angle is
  // the linear part applied to that step alone. Taken so, points far from the origin (where 10 units are
  // a few ulps) lose no precision.
  const double *m = Current(stack);
  const double dx = 10.0 * std::cos(*angle), dy = 10.0 * std::sin(*angle);
  *angle = std::atan2(m[4] * dx + m[5] * dy, m[0] * dx + m[1] * dy);
}
