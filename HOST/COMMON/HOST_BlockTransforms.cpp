/*
** Block reference transforms (see HOST_BlockTransforms.h).
*/
#include "HOST/COMMON/HOST_BlockTransforms.h"

#include "platform/vendrak/VdDbEntities.h"

#include <cmath>

// Builds rotation matrices about the axes, combines them and applies the result to a block
// reference. Each axis function first resets the matrix and then fills four cosine and sine
// entries, so whatever the matrix held before, a translation included, is lost; the translation
// therefore goes in last. The combined forms share RotationsAndTranslation and differ only in the
// order of the x and y rotations. The functions that take a reference end in PlaceKeepingScale.
void RotationXAxisTransform(VdGeMatrix3d &matrix, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  matrix = VdGeMatrix3d();
  matrix.entry[1][1] = c, matrix.entry[1][2] = -s;
  matrix.entry[2][1] = s, matrix.entry[2][2] = c;
}

// The minus sign sits in the lower row here, opposite to the x and z forms, to keep the same sense
// of rotation: a quarter turn takes (1, 0, 0) to (0, 0, -1).
void RotationYAxisTransform(VdGeMatrix3d &matrix, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  matrix = VdGeMatrix3d();
  matrix.entry[0][0] = c, matrix.entry[0][2] = s;
  matrix.entry[2][0] = -s, matrix.entry[2][2] = c;
}

void RotationZAxisTransform(VdGeMatrix3d &matrix, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  matrix = VdGeMatrix3d();
  matrix.entry[0][0] = c, matrix.entry[0][1] = -s;
  matrix.entry[1][0] = s, matrix.entry[1][1] = c;
}

// Overwrites the column rather than adding to it, so a second call replaces the first translation.
void AddTranslationToTransform(VdGeMatrix3d &matrix, const VdGePoint3d &point) {
  matrix.entry[0][3] = point.x;
  matrix.entry[1][3] = point.y;
  matrix.entry[2][3] = point.z;
}

namespace {

// Rz * Rx * Ry, or with xyz Rz * Ry * Rx, with the translation.
void RotationsAndTranslation(VdGeMatrix3d &matrix, double x, double y, double z, const VdGePoint3d &point, bool xyz) {
  VdGeMatrix3d rx, ry, rz;
  RotationXAxisTransform(rx, x);
  RotationYAxisTransform(ry, y);
  RotationZAxisTransform(rz, z);
  // The order matters: with x and y both a quarter turn and z 0, the point (1, 0, 0) goes to (0,
  // 0, -1) in the xyz form and to (0, 1, 0) in the other.
  matrix = xyz ? rz * ry * rx : rz * rx * ry;
  // Set after the product, so the point itself is not rotated and is where the block's origin
  // lands.
  AddTranslationToTransform(matrix, point);
}

}  // namespace

void XRotationYRotationZRotationAndTranslationTransform(VdGeMatrix3d &matrix, double x, double y, double z,
                                                        const VdGePoint3d &point) {
  RotationsAndTranslation(matrix, x, y, z, point, false);
}

void XRotationYRotationZRotationAndTranslationTransformXYZ(VdGeMatrix3d &matrix, double x, double y, double z,
                                                           const VdGePoint3d &point) {
  RotationsAndTranslation(matrix, x, y, z, point, true);
}

namespace {

// The matrix as the reference's block transform, its scale factors given back afterwards.
void PlaceKeepingScale(VdDbBlockReference *reference, const VdGeMatrix3d &matrix) {
  if (!reference) return;
  // Read before the transform is set, because the matrix holds pure rotation and would leave the
  // reference at unit scale.
  const VdGeVector3d scale = reference->scaleFactors();
  reference->setBlockTransform(matrix);
  reference->setScaleFactors(scale);
}

}  // namespace

void ApplyBlockTransformXRotationYRotationZRotationAndTranslation(VdDbBlockReference *reference, double x, double y,
                                                                  double z, const VdGePoint3d &point) {
  VdGeMatrix3d matrix;
  XRotationYRotationZRotationAndTranslationTransform(matrix, x, y, z, point);
  PlaceKeepingScale(reference, matrix);
}

void ApplyBlockTransformXRotationYRotationZRotationAndTranslationXYZ(VdDbBlockReference *reference, double x,
                                                                     double y, double z, const VdGePoint3d &point) {
  VdGeMatrix3d matrix;
  XRotationYRotationZRotationAndTranslationTransformXYZ(matrix, x, y, z, point);
  PlaceKeepingScale(reference, matrix);
}

void ApplyBlockTransformXRotation(VdDbBlockReference *reference, double x) {
  VdGeMatrix3d matrix;
  RotationXAxisTransform(matrix, x);
  PlaceKeepingScale(reference, matrix);
}
