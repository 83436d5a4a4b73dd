/*
** The view service of the full-host module (_impZoom): turns, pans and zooms the host's current view,
** optionally following the last computed point of a path. The view is always rebuilt from the host's
** view variables into a view record and set as the current view; the world point under the centre is
** kept when the view turns.
**
** Heading h of a path: its last point's leading-unit angle + pi (style 1 at block offset 46416), plus
** the point's steering angle (style 2), or 0 (style 0); less pi when the point's section reverses; in
** [0, 2 pi). A turned view shows h upwards with twist pi/2 - h. The look-ahead base point is the point's
** front path location (rear when reversing), moved by look-ahead (46408) x VIEWSIZE / 2 / 100,000 along h.
*/
#pragma once
#include <cstdint>

struct PathHeader;

constexpr uint32_t kZoomLookAheadOffset = 46408;     // int32, thousandths of a per-cent of the half view
constexpr uint32_t kZoomRotateWithPanOffset = 46412;
constexpr uint32_t kZoomHeadingStyleOffset = 46416;
constexpr uint32_t kZoomPanWithRotationOffset = 46420;

// mode 1: turn by value (radians; with a path and value 0: show the path's heading upwards), 2: pan to
// the path's look-ahead point, 3: zoom the view height by the factor value, 5: reset the turn; any other
// mode leaves the view alone. Returns 1.
int32_t _impZoom(int32_t mode, double value, PathHeader *path);
