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
**   - The drive keeps the whole route from the start pick to the end pick, however long: the limit of
**     what a path stores is the polyline follower's step budget, which refuses a longer route with
**     "Error - Section too long". The corridor's option 64 (keep long paths) is kept in the link text
**     only.
**   - The drive answers 1 only when the vehicle followed the vehicle line from the start pick to the end
**     pick; a follow that failed on the way (a lane tighter than the vehicle can turn) keeps what was
**     driven, with its status on the command line, and an end pick behind the start against the lane's
**     direction leaves the path at its start; both answer -1.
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
// traces are drawn into the drawing. 1 when the start was placed or the path driven to the end pick; -1
// when a piece is missing or no vehicle line could be built (the path is then unchanged, except that an
// end call that reached the drive drops the path's warning symbols), or when the drive failed or ran
// against the lane (see above).
int32_t DriveCorridorPath(PathHeader *path, cCorridorData *corridor, int32_t redrive, int32_t debug, sPoint *start,
                          sPoint *end);
