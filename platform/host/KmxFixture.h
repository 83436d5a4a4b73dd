/*
** The caller stand-in's reader of a roundabout in INI form, as the outside design program would hand it
** over: [Roundabout] with the roundabout's fields and [Arm1], [Arm2], ... (up to the first missing
** section, at most kKmxFixtureMaxArms) with each arm's, keys named as the record fields (a point as X and
** Y keys: CentreX, BlendPointY). Numbers are read without regard to the locale; a number that does not
** read, is not finite or an integer out of the int32 range refuses the file with the key named; so does a
** key given twice in a section, or a section given twice (the profile reader would take the first without
** a word), with both lines named.
** Required (an absent or empty one refuses the file, the key named): CentreX, CentreY, ElevationAtCentre
** and CentreIslandDiameter; of each arm BlendPointX, BlendPointY, ElevationAtStart, the four lane counts
** (ApproachLanes, DepartLanes, EntryLanes, ExitLanes), ApproachLaneWidth, ExitLaneWidth and
** VerticalTransitionRadius. The others default to the record's 0 (texts empty): OriginX and OriginY (no
** shift), CirculatoryLanes (the standard's count, at least the widest entry's), ApronWidth (no apron),
** CrossfallDirection and Crossfall (a level surface), KerbOffset, SortKey and CentreGapWidth. A path that
** is not a readable file (a folder) is refused as one that cannot be opened.
*/
#pragma once
#include "inc/KPN_InterOp.h"

#include <string>

inline constexpr int kKmxFixtureMaxArms = 64;

// true with data filled; false with *error saying which key or section is wrong.
bool ReadKmxRoundaboutFixture(const std::u16string &file, KPNRoundaboutData *data, std::u16string *error);
