/*
** The host's current view as its variables describe it, as far as the modules ask for it: "VIEWSIZE",
** the height of the current view in drawing units, and "SCREENSIZE", the view's width and height in
** pixels. Both are absent until a test or stand-in host sets them.
**
** VdGetHostCadViewDetails is the view service the host module stores in the GetHostCadViewDetails
** slot: it reports the view height and the second SCREENSIZE value and nothing else (plan-view flag,
** grip size and view twist are not kept by this stand-in and are left as the caller set them).
*/
#pragma once
#include <cstdint>

// Sets "VIEWSIZE".
void VdSetViewSize(double height);
// Sets "SCREENSIZE" (width, height in pixels).
void VdSetScreenSize(double widthPixels, double heightPixels);
// Makes both variables absent again.
void VdClearViewVariables();

// Writes the view height (VIEWSIZE) and the pixel height (the second SCREENSIZE value, cut to a whole
// number) where given; an absent variable writes 0. 1 when VIEWSIZE is set, else -1.
int32_t VdGetHostCadViewDetails(double *viewHeight, int32_t *pixelHeight, int32_t *planView, double *gripSize,
                                double *viewTwist);
