/*
** Animation views and host views: the current drawing's list of animation views (AnimationView, kept in
** its DrawingSettings) with the base view (id -1, the user's own view, saved before an animation and
** put back after it) and the default view (id -2, raised by the animation angle); the host's current
** view read into a view record and set from one; the viewport's visual style saved and restored around
** an animation; a path position highlighted with the host's temporary vectors. The animation player of
** the user-interface module calls these services through their slots; the cameras set views through
** ChangeCADView.
**
** Owns GRDrawTransferData (plain record, the highlight's caller context) and the module state: the last
** image style set, the aspect ratio last given to _impGetCADView, the saved visual style of the active
** viewport and the saved label state of the civil edition.
**
** Surprising on purpose:
** - Image styles and the host's visual-style kinds do not map both ways: a view set with style 6 reads
**   back as 0 and one set with 0 reads back as 6 (kImageStyleKinds, ImageStyleOfKind).
** - A view's target is read from the view centre ("VIEWCTR") and set with the centre point (0, 0), so the
**   host puts the centre on it; the camera follows from target and direction.
** - Ids count from 0: the first named view is 1, and the base (-1) and default (-2) views never raise it.
** - "VIEWMODE" bits 2 and 4 are front and back clipping; view flags 4 and 2 are.
*/
#pragma once
#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_SETTINGS.h"

#include <cstdint>

// The highlight's caller context: the host colour index (-1: drawn in inverse, XOR, mode) and the
// highlight value handed to the host with every vector.
struct GRDrawTransferData {
  int32_t Colour;
  int32_t Highlight;
};

// Ids of the two views with fixed roles.
constexpr int32_t kBaseAnimationViewID = -1;
constexpr int32_t kDefaultAnimationViewID = -2;

// ---- host services (slots 3536, 3992, 4000, 4008, 4016, 4088, 4096, 4104, 4208, 4216) ----
// Draws the path's outlines at its position as temporary vectors (XOR mode: colour -1, highlight 0;
// else the pen nearest the highlight colour of the block and highlight). dataSet is not used. 1.
int32_t _impHighlightPathPosition(PathHeader *path, int32_t useSimpleWheels, int32_t drawInXorMode, int32_t highlight,
                                  int32_t dataSet);
// The base view read again from the host (made when missing, image style 0), then the default view. 1.
int32_t _impSaveBaseAndCalculateDefaultViewValues(double aspectRatio, double viewedSurfaceApproximateZ);
// Sets the base view unless the host's view already equals it. 1.
int32_t _impRestoreBaseView(double aspectRatio);
// The first named view (id above 0) equal to the host's current view, or null.
AnimationView *_impViewExists(double aspectRatio);
// Fills view from the host's current view (width VIEWSIZE x aspectRatio). 1; -1 without a view.
int32_t _impGetCADView(double aspectRatio, AnimationView *view);
// Sets view; without one the default view or the base view as the drawing's settings say. 1.
int32_t _impSetAnimationView(double aspectRatio, AnimationView *view);
// A new view at the end of the current drawing's list, with the next id, name (null: none) and the
// host's current view; null without current drawing settings or memory. The list owns it.
AnimationView *_impNewAnimationView(double aspectRatio, const char16_t *name);
// The default view from the base view: direction of length ViewHeight raised by AnimationViewAngle
// (degrees) and turned by the twist, lens 18, AnimationImageStyle, flag 1 with AnimationPerspectiveMode,
// target z viewedSurfaceApproximateZ. Nothing without a base view. 1.
int32_t _impCalculateDefaultViewValues(double aspectRatio, double viewedSurfaceApproximateZ);
// Saves the active viewport's visual style (and switches the civil labels off); restores it, with the
// view of the host variables, once. Without a working database nothing. 1.
int32_t _impSaveCADSActualViewSettings();
int32_t _impRestoreCADSActualViewSettings();

// ---- parts ----
// Makes view the host's current view, with the first visual style of its image style's kind. 1; -1
// without a view.
int32_t ChangeCADView(AnimationView *view);
// 1 when both are null or every value but id and name is exactly equal; else 0.
int32_t ViewsMatch(const AnimationView *view, const AnimationView *testView);
// Every value but the id (the name a new copy); nothing for null or the same record.
void CopyAnimationViewValues(AnimationView *destination, const AnimationView *source);
// One more than the largest id of the settings' views, counting from 0.
int32_t NextAnimationViewID(const DrawingSettings *settings);
// The first view of the current drawing with id, or null.
AnimationView *FindAnimationView(int32_t id);
// The highlight's primitive callback: polylines, circles (64 vectors from angle pi), arcs and closed
// arcs as temporary vectors in user coordinates. Kind set back to 0; 1.
int32_t HostDoGRDraw(DoFuncData *context);

// The host visual-style kind ChangeCADView sets for an image style (-1 outside 0..6), and the image
// style _impGetCADView reads for a kind.
int32_t VisualStyleKindOfImageStyle(int32_t imageStyle);
int32_t ImageStyleOfKind(int32_t kind);
// The module state (tests): the image style last set, the aspect ratio last given; and back to load.
int32_t LastSetAnimationImageStyle();
double LastAnimationAspectRatio();
void ResetAnimationViewState();
