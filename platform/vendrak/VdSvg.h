/*
** A picture of recorded primitives as SVG: plan view with y up, the viewBox from the primitives' extents
** plus a margin, one element per primitive in recording order.
**
** Stroke from the traits: by layer, the layer's colour; an index, the host palette (inc/HostPalette.h);
** a true colour as it is; by block outside a block, the palette's index 7. Polygons drawn with fill
** always are filled with the stroke colour. The line weight (hundredths of a millimetre; by layer and
** the default resolved, the default being 0.25 mm) is the stroke width in millimetres at 96 pixels per
** inch, not scaled with the drawing. Numbers have three decimals and never depend on the locale, so
** a picture of the same drawing is the same bytes. Texts are XML-escaped; characters XML cannot carry
** are dropped.
*/
#pragma once
#include "platform/vendrak/VdGi.h"

#include <string>

// The SVG document (UTF-8). database resolves layer colours and weights (may be null: index 7, 0.25 mm).
std::string vdSvgFromRecording(const VdGiRecording &recording, VdDbDatabase *database);
// Regenerates the model space of database and writes its picture to path (a temporary file renamed over
// it). Vd_eOk, Vd_eFileAccess, or the regeneration's status.
VdStatus vdSvgOut(VdDbDatabase *database, const char16_t *path);
// The extents of recorded primitives, as the picture's viewBox takes them in plan (texts by their
// height and length), with the lowest and highest z of their points; false when nothing was drawn.
bool vdGiRecordingExtents(const VdGiRecording &recording, VdGePoint3d *lower, VdGePoint3d *upper);
