/*
** 3D vehicle bodies for the animation: every unit's body as a host block of a polygon mesh spanned
** around the width (plan outline) and height (side outline) profile of its library shapes, with its plan
** and side detail lines laid on it as 3D polylines and, for long buses and trams, a side text; every
** axle's wheel as a block loaded from the shipped 3D blocks or built from faces.
**
** Owns the profile record Path3DAnimateFuncData (one unit's slices; on the heap, never stored) and the
** target Cad3dObjectData (where made entities go).
**
** Frame of a body: x along the unit, widths are y (across) and heights z (up), all in the unit's own
** frame, as the shapes are drawn at a point whose units stand at the origin with angle 0.
**
** Surprising on purpose:
** - A slice line number of 0 means "not set": the line counter is raised before every line, so the
**   first line is 1.
** - The slice lookup is a halving search that may end beside the true slice; the at most 32 single steps
**   after it mend that for the profiles the drawing makes (slices evenly spaced).
** - Colours become a host colour index only when that index gives back exactly the colour.
*/
#pragma once
#include "HOST/VRX/OE_DoFuncData.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "platform/vendrak/VdDbDatabase.h"

#include <cstdint>

class VdDb3dPolyline;
class VdDbEntity;
class VdDbText;

// Where made entities go: the database and its block record, open for write (nothing is made without
// one).
struct Cad3dObjectData {
  VdDbDatabase *Database;
  VdDbBlockTableRecord *Block;
};

// One slice of a body profile. Line numbers: the line that set the extreme (0 not set).
struct Path3DSlice {
  double X;
  int32_t MaxWidthLine;
  int32_t MinWidthLine;
  double MinWidth;
  double MaxWidth;
  int32_t MaxHeightLine;
  int32_t MinHeightLine;
  double MinHeight;
  double MaxHeight;
};

constexpr int32_t kMost3DSlices = 8192;

struct Path3DAnimateFuncData {
  int32_t ShapeGroup;   // 0 or the body group whose shapes are taken
  int32_t Unit;         // 0 or the unit (from 1) whose primitives are taken: every unit is drawn at the origin
  int32_t FirstVertex;  // 1 before the first vertex of a contoured polyline
  double PreviousX, PreviousY, PreviousZ;
  int32_t BodyColour;    // 0x00BBGGRR
  int32_t DetailColour;
  int32_t LineCounter;
  double SliceWidth;      // unit length / (count - 1)
  double HalfSliceWidth;  // the lookup's tolerance
  int32_t SliceCount;     // at most kMost3DSlices
  Path3DSlice Slices[kMost3DSlices];
  Cad3dObjectData *Target;
};

// Sets up count slices (2 .. kMost3DSlices; fewer make nothing: 0) from minX over length, all unset. 1.
int32_t InitialisePath3DProfile(Path3DAnimateFuncData *data, double minX, double length, int32_t count);

// ---- profile ----
// The slice of X (see above), clamped to the slices.
int32_t HostFindWidthValueIndex(const Path3DAnimateFuncData *data, double x);
// The line's value at X when X lies within its X range and it is not vertical, else the value of the
// end whose X is nearer (the second on a tie). 1.
int32_t HostGetYatX(const sPoint &a, const sPoint &b, double x, double *y);
// Offers value to slice index (ignored outside the slices).
void HostCheckWidthValue(Path3DAnimateFuncData *data, int32_t index, double value);
void HostCheckHeightValue(Path3DAnimateFuncData *data, int32_t index, double value);
// A line of the plan (x, y) or side (x, z as y) outline into the slices it spans.
void HostAddLineToWidthValues(Path3DAnimateFuncData *data, sPoint a, sPoint b);
void HostAddLineToHeightValues(Path3DAnimateFuncData *data, sPoint a, sPoint b);
// Drawing callbacks (the context's CallbackData is the profile record, CurrentObject the path): the
// primitive as lines into the profile, when of the profile's group. 1.
int32_t HostUnit3DBuildWidthArrayFunc(DoFuncData *context);
int32_t HostUnit3DBuildWidthHeightFunc(DoFuncData *context);

// ---- body ----
// The mesh (and caps) of the profile into its target; slices without height are dropped first. 1 (also
// when nothing remains); 0, with nothing made, when the host refuses the mesh or fewer than two rows
// remain (the face form then builds the body); -1 without a target.
int32_t CalculateOuterFaceMesh(DoFuncData *context);
// The same body as 3D faces. 1; -1 without a target.
int32_t CalculateOuterFace(DoFuncData *context);
// Detail callbacks: the plan details on the top, the side details on both sides, as 3D polylines. 1.
int32_t Unit3DTopDetailFunc(DoFuncData *context);
int32_t Unit3DSideDetailFunc(DoFuncData *context);
// The vertex of a detail polyline at (first, second) on a side of the body (side 0: the min-width side,
// 1 the max-width side, 2 the top) offset off it, with the contouring vertices before it.
void Add3dSideContoredVertex(Path3DAnimateFuncData *data, VdDb3dPolyline *polyline, int32_t side, double offset,
                             double first, double second);
void Add3dHeightContoredVertex(Path3DAnimateFuncData *data, VdDb3dPolyline *polyline, int32_t side, double offset,
                               double first, double second);

// The body of unit (from 1) of path into target (animation form): the profile from the unit's plan and
// side shapes drawn through the report module, then mesh (or faces) and details; *bodyLength the unit's
// length (0: no body built). Plan shapes are the "Body" groups (-2), or the "Detailed Body" groups (-13)
// when the unit has none. Side shapes are the "Elevation" groups (-4), or the unit category's built-in
// elevation when it has none; only the unit's own outlines count (every unit is drawn at the origin). 1; -13 without either; -11 without the engine's services; -1 on bad arguments
// or memory.
int32_t Caluclate3DBody(Cad3dObjectData *target, PathHeader *path, int32_t colour, int32_t dimmedColour,
                        int32_t unit, double *bodyLength);

// ---- wheels ----
// A new block of the database with a temporary name and origin (0, 0, 0), open for write (*id its id);
// null when the block table refuses it.
VdDbBlockTableRecord *NewTemporaryBlock(VdDbDatabase *database, VdDbObjectId *id);
// The default block name of a wheel type into name (at least 32 characters). 1.
int32_t GetDefault3DWheelBlockName(int32_t wheelType, char16_t *name);
// Makes sure axle has its wheel block in database (see the Part's rule on Animation3DBlocks). 1; -1
// when no block could be made.
int32_t Check3dAxleWheelBlock(PathHeader *path, int32_t recording, VdDbDatabase *database, int32_t faceColour,
                              int32_t circleColour, SpineAxle *axle, int32_t wheelType);
int32_t Add3dTyredWheelBlock(Cad3dObjectData *target, int32_t faceColour, int32_t circleColour, double radius,
                             double width);
int32_t Add3dRailWheelBlock(Cad3dObjectData *target, int32_t faceColour, int32_t circleColour, double radius,
                            double width);
// Whether external 3D blocks are looked up for the setting and recording flag.
bool Animation3DBlocksLoad(int32_t setting, int32_t recording);

// ---- side text ----
// The path's vehicle side text along both sides of unit index (from 0). 1 (also when no text is due).
int32_t AddTextToBodySide(const char16_t *text, PathHeader *path, int32_t unitIndex, Cad3dObjectData *target,
                          int32_t colour);

// ---- entity makers ----
// Sets colour and layer, appends entity to the target's block and closes it (deleted when there is no
// target block). 1, or -1.
int32_t AppendNewEntity(Cad3dObjectData *target, VdDbEntity *entity, int32_t colour);
// The host's colour for an RGB value (an index only when it reproduces the colour exactly).
VdCmColor HostColourOfRGB(int32_t colour);
int32_t Add3dRectangleFace(Cad3dObjectData *target, int32_t colour, double x1, double y1, double z1, double x2,
                           double y2, double z2, double x3, double y3, double z3, double x4, double y4, double z4);
int32_t Add3dTriangleFace(Cad3dObjectData *target, int32_t colour, const sPoint &a, const sPoint &b, const sPoint &c);
int32_t AddVertical3dCircle(Cad3dObjectData *target, int32_t colour, double x, double y, double z, double radius);
// The text's position is given in the coordinates of its own plane (the host's rule for a plane of that
// normal; the drawing's own for (0, 0, 1)). Construct3DText hands the caller a text that is in no
// database; the target and colour are for Add3DText.
VdDbText *Construct3DText(Cad3dObjectData *target, int32_t colour, const char16_t *text, const sPoint &position,
                          const sPoint &normal, double height, double widthFactor, double rotation);
int32_t Add3DText(Cad3dObjectData *target, int32_t colour, const char16_t *text, const sPoint &position,
                  const sPoint &normal, double height, double widthFactor, double rotation);

// The layer every entity and reference of the animation goes on (null id: none set; the current layer).
void SetAnimationLayer(const VdDbObjectId &layer);
VdDbObjectId AnimationLayer();
