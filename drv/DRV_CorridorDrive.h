/*
** Corridor drive: a path driven along a lane of a road corridor (inc/CorridorData.h). A first call with
** only a start pick places the path's start on the lane's vehicle line; a second call with the end pick
** drives from there along the vehicle line of the lane (or of the composite of two lanes) to the end,
** cuts the path at the points nearest both picks and links it to the corridor.
**
** Surprising on purpose:
**   - The link (ControllingObjectData of the path and of its first section) is written only once: a path
**     already linked keeps its link when driven again. Its Options text is the code text followed by
**     the option text.
**   - Unless the corridor's option 64 is set, a driven path longer than 1e8 x its distance factor keeps
**     only its last 1e8 x factor.
*/
#pragma once
#include <cstdint>

class cCorridorData;
struct PathHeader;
struct sPoint;

// The warning test of a path's body outline crossing a corridor's kerbs.
inline constexpr int32_t kCorridorCrossingTest = 0;

// Without end: the start lane at start and the path's start placed on its vehicle line. With end: the
// path driven from start to end along the vehicle line (see above). redrive: the link is left alone
// and nothing is drawn; debug (forced by the corridor's option 16): the route, the edges and the slice
// traces are drawn into the drawing. 1 when the start was placed or the path driven; -1 when a piece is
// missing or no vehicle line could be built (the path is then unchanged, except that an end call that
// reached the drive drops the path's warning symbols).
int32_t DriveCorridorPath(PathHeader *path, cCorridorData *corridor, int32_t redrive, int32_t debug, sPoint *start,
                          sPoint *end);
