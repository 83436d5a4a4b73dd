/*
** Host block references placed by rotations about the coordinate axes and a translation, keeping each
** reference's own scale factors. The 3D vehicle bodies, the 3D road signs and the civil assemblies
** place their blocks with these.
**
** Matrices are the host's (row-major, the translation in the fourth column of the first three rows);
** angles are radians, anticlockwise seen from the positive axis. Products read left to right as written,
** the rightmost matrix acting first on a point: the x-y-z form is Rz * Rx * Ry, the XYZ form Rz * Ry * Rx.
*/
#pragma once
#include "platform/vendrak/VdGeometry.h"

class VdDbBlockReference;

// Rows (1, 0, 0, 0), (0, c, -s, 0), (0, s, c, 0), (0, 0, 0, 1).
void RotationXAxisTransform(VdGeMatrix3d &matrix, double angle);
// Rows (c, 0, s, 0), (0, 1, 0, 0), (-s, 0, c, 0), (0, 0, 0, 1).
void RotationYAxisTransform(VdGeMatrix3d &matrix, double angle);
// Rows (c, -s, 0, 0), (s, c, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1).
void RotationZAxisTransform(VdGeMatrix3d &matrix, double angle);
// Sets the translation column to the point; the rest stays.
void AddTranslationToTransform(VdGeMatrix3d &matrix, const VdGePoint3d &point);
// Rz * Rx * Ry with the translation.
void XRotationYRotationZRotationAndTranslationTransform(VdGeMatrix3d &matrix, double x, double y, double z,
                                                        const VdGePoint3d &point);
// Rz * Ry * Rx with the translation.
void XRotationYRotationZRotationAndTranslationTransformXYZ(VdGeMatrix3d &matrix, double x, double y, double z,
                                                           const VdGePoint3d &point);

// Each makes its matrix the block transform of the reference (open for write) and then gives the
// reference back the scale factors it had, so only position and orientation change. Nothing happens
// for a null reference.
void ApplyBlockTransformXRotationYRotationZRotationAndTranslation(VdDbBlockReference *reference, double x, double y,
                                                                  double z, const VdGePoint3d &point);
void ApplyBlockTransformXRotationYRotationZRotationAndTranslationXYZ(VdDbBlockReference *reference, double x,
                                                                     double y, double z, const VdGePoint3d &point);
// The x rotation alone, no translation: the reference ends at the origin.
void ApplyBlockTransformXRotation(VdDbBlockReference *reference, double x);
