/*
** The stored form of a junction (a roundabout, struct id 1500, or an intersection, 1506): the record
** envelope (header, "Type", the blocks, the end marker and the check words 11235, 81321, 3455, 89144),
** the roundabout block with its design values, design vehicles, arms, ordered arm table, fastest and
** conflict lines and crown grips, every record nested in an arm, the road-surface block, and the blocks
** both kinds carry: sign posts with their signs, sight records with the visibility options, and road
** markings with their lines. The records themselves belong to the junction and visibility modules
** (inc/LIB_JTN.h, viz/VIZ_Memory.h).
**
** Surprising on purpose:
** - No block opens a JSON group but a sign post's "SignageConfig": every other key goes into the object
**   the caller opened, so a key written again ("Flags", "Active", "Point", "count", the polyline keys)
**   collects its occurrences in one array and reads back through the JSON back-end's occurrence rule. A
**   JSON write-read-write is therefore identical.
** - A sight record is written with "structID" 1600 and read back as a junction's check (1601); a sight
**   record's and a visibility option's "structID" are not checked on reading, a marking's, sign post's
**   and sign's are (any other value: -1).
** - A marking, marking polyline, sign post, sign, sight record or option whose read fails part-way is
**   freed; those read before it stay attached. A negative "count" reads nothing.
** - Junctions of data older than 180140 gain slip-lane markings copied from the arm markings of their
**   slip-lane arms (below, CopyLinageForSlipLane); the copies have no lines until recalculated.
** - "ArmsInArray" counts the triples actually written (every slot among the first "Arms" that holds an
**   arm, in slot order), and "Lines" the fastest lines written (every slot with a path, in slot order),
**   so a gap in either table never leaves the stream out of step; both read back packed.
** - "Arms" above 16 or negative is corrupt data before any arm is read. An arm the junction refuses
**   (zero-length alignment, a seventeenth arm) is freed. A "Stripes" count above 64 reads every
**   polyline and keeps the first 64. The lane-width conversion of old data runs only for 1 to 16 lanes.
** - Bit 21 of the roundabout Flags is cleared in memory before writing; "ArcadyFlags" is stored with its
**   top four bits clear; the display values' time stamp is set at reading, never stored.
**
** Results: 1; -1 bad or incomplete data ("Data is corrupt" in the event log); -16 newer data (the
** junction untouched).
*/
#pragma once
#include "db/DB_FileReadCommon.h"
#include "inc/LIB_JTN.h"
#include "viz/VIZ_Memory.h"

#include <cstdint>

constexpr int32_t kJunctionCheckLongs[4] = {11235, 81321, 3455, 89144};

// ---- Record envelope (DB slots 8816 and 8824) -----------------------------------------------------------

// Writes the junction (the name is not stored). Returns the stream status.
int32_t WriteJunctionDetailsToStream(WriteStreamDetails *stream, const char16_t *name, Junction *junction);
// Reads a junction record into a junction made by CreateJunction of its kind: after the version check the
// junction is emptied (DropJunctionData) and filled, then validated (PostFilereadValidateJunction; a
// failed validation is logged and keeps status 1). Returns the status.
int32_t ReadJunctionDetailsFromStream(ReadStreamDetails *stream, const char16_t *name, Junction *junction);

// ---- Roundabout block -----------------------------------------------------------------------------------

int32_t WriteRoundaboutToStream(WriteStreamDetails *stream, Junction *junction);
int32_t ReadRoundaboutFromStream(ReadStreamDetails *stream, Junction *junction);

// ---- Display and path records of the roundabout --------------------------------------------------------

int32_t WriteGripPointToStream(WriteStreamDetails *stream, const char16_t *name, const JunctionGrip *grip);
int32_t ReadGripPointFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionGrip *grip);
int32_t WriteHUDDataToStream(WriteStreamDetails *stream, const char16_t *name, const JunctionHUDData *data);
// Keeps bits 10 and 11 of the position flag word read; older data without bit 16 in Flags gain bit 4.
int32_t ReadHUDDataFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionHUDData *data);
int32_t WriteFastestLineFixedDataToStream(WriteStreamDetails *stream, const char16_t *name,
                                          const JunctionFastestLineFixedData *data);
int32_t ReadFastestLineFixedDataFromStream(ReadStreamDetails *stream, JunctionFastestLineFixedData *data);
// Both return at once for a null vehicle. Reading drops bit 20 of Flags.
int32_t WriteJunctionDesignVehicleToStream(WriteStreamDetails *stream, const JunctionDesignVehicle *vehicle);
int32_t ReadJunctionDesignVehicleFromStream(ReadStreamDetails *stream, JunctionDesignVehicle *vehicle);
int32_t WriteVehiclePathSettingsToStream(WriteStreamDetails *stream, const JunctionVehiclePathSettings *settings);
int32_t ReadVehiclePathSettingsFromStream(ReadStreamDetails *stream, JunctionVehiclePathSettings *settings);
int32_t WriteFastestLineToStream(WriteStreamDetails *stream, const char16_t *name, const JunctionFastestLine *line);
int32_t ReadFastestLineFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionFastestLine *line);

// ---- Arm record and its nested records -------------------------------------------------------------------

int32_t WriteJunctionArmToStream(WriteStreamDetails *stream, const char16_t *name, Junction *junction,
                                 JunctionArm *arm);
// Reads the arm and applies the rules of older data (option bits, curb settings, turn arrows, slip lane,
// blend and deviation points, curb lines, conflict method, deflection); the arm's display table position
// gains bit 1.
int32_t ReadJunctionArmFromStream(ReadStreamDetails *stream, const char16_t *name, Junction *junction,
                                  JunctionArm *arm);
// One crown grip: below 180142 a discarded "Flags", then "Fraction" (fraction set) or "Offset"
// (a distance), then the grip point. The offset form reads into grip->Fraction.
int32_t ReadCrownGripFromStream(ReadStreamDetails *stream, JunctionFractionGrip *grip, bool fraction);
int32_t WriteCrownGripToStream(WriteStreamDetails *stream, const JunctionFractionGrip *grip, bool fraction);

int32_t WriteArmIntersectToStream(WriteStreamDetails *stream, const char16_t *name, const JunctionArmIntersect *record);
int32_t ReadArmIntersectFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionArmIntersect *record);
int32_t WriteEntryFlareGeometryToStream(WriteStreamDetails *stream, const JunctionArmFlare *flare);
int32_t ReadEntryFlareGeometryFromStream(ReadStreamDetails *stream, JunctionArmFlare *flare);
int32_t WriteCalculatedEntryExitToStream(WriteStreamDetails *stream, const char16_t *name,
                                         const JunctionArmCalculatedSide *record);
int32_t ReadCalculatedEntryExitFromStream(ReadStreamDetails *stream, const char16_t *name,
                                          JunctionArmCalculatedSide *record);
int32_t WriteArmLaneToStream(WriteStreamDetails *stream, const char16_t *name, const JunctionArmLane *lane);
int32_t ReadArmLaneFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionArmLane *lane);

int32_t WriteArmCrossingToStream(WriteStreamDetails *stream, const char16_t *name, const JunctionArmCrossing *crossing);
int32_t ReadArmCrossingFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionArmCrossing *crossing);
// "Stripes" is the number of stripe polylines before the first empty one.
int32_t WriteArmStripingToStream(WriteStreamDetails *stream, const char16_t *name, const JunctionArmStripes *striping);
int32_t ReadArmStripingFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionArmStripes *striping);
int32_t WriteLaneTurnArrowsToStream(WriteStreamDetails *stream, const char16_t *name,
                                    const JunctionArmLaneTurnArrows *arrows);
int32_t ReadLaneTurnArrowsFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionArmLaneTurnArrows *arrows);
// Both return at once for a null record.
int32_t WriteYieldLineToStream(WriteStreamDetails *stream, const JunctionArmYieldLine *yield);
int32_t ReadYieldLineFromStream(ReadStreamDetails *stream, JunctionArmYieldLine *yield);
int32_t WriteArmHUDValuesToStream(WriteStreamDetails *stream, const char16_t *name, const JunctionArmHUDValues *values,
                                  const cHeadUpDisplay *position);
int32_t ReadArmHUDValuesFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionArmHUDValues *values,
                                   cHeadUpDisplay *position);
// Both do nothing for a null cell; the text read is cut to 31 UTF-16 units.
int32_t WriteHUDCellToStream(WriteStreamDetails *stream, const char16_t *name, const JunctionHUDValue *cell);
int32_t ReadHUDCellFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionHUDValue *cell);
int32_t WritePathRadiusToStream(WriteStreamDetails *stream, const char16_t *name, const JunctionPathRadius *radius);
int32_t ReadPathRadiusFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionPathRadius *radius);

int32_t WriteSlipLaneToStream(WriteStreamDetails *stream, const char16_t *name, const JunctionArmSlipLane *slipLane);
int32_t ReadSlipLaneFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionArmSlipLane *slipLane);
// Every member of the slip lane 0.
void ClearSlipLane(JunctionArmSlipLane *slipLane);
int32_t WriteSplitterIslandToStream(WriteStreamDetails *stream, const JunctionIsland *island);
int32_t ReadSplitterIslandFromStream(ReadStreamDetails *stream, JunctionIsland *island, Junction *junction);
// The "Radius" and "KerbLine" pair of older splitter islands.
int32_t WriteIslandKerbToStream(WriteStreamDetails *stream, const JunctionIslandArc *arc);
int32_t ReadIslandKerbFromStream(ReadStreamDetails *stream, JunctionIslandArc *arc);
int32_t WriteIslandCrossingToStream(WriteStreamDetails *stream, const JunctionArmIslandCrossing *crossing);
int32_t ReadIslandCrossingFromStream(ReadStreamDetails *stream, const char16_t *name,
                                     JunctionArmIslandCrossing *crossing);

// ---- Sign-post block ---------------------------------------------------------------------------------------

// "Flags", "count" and the junction's sign posts in list order. A record of another kind gives -1.
int32_t WriteJunctionSignageListToStream(WriteStreamDetails *stream, Junction *junction);
// Appends the posts read to the junction's list; nothing for a null junction.
int32_t ReadJunctionSignageListFromStream(ReadStreamDetails *stream, Junction *junction);
int32_t WriteJunctionSignageLocationToStream(WriteStreamDetails *stream, const MelbrinSignageLocation *post);
// *post is a new sign post (1702, in no list) with its signs when the status is 1, else null. Data older
// than 160021 hold three grips before the post's "count" and a callout after each sign (dropped).
int32_t ReadJunctionSignageLocationFromStream(ReadStreamDetails *stream, MelbrinSignageLocation **post);
int32_t WriteJunctionSignageToStream(WriteStreamDetails *stream, const MelbrinSignage *sign);
// *sign is a new sign (1700, in no list) when the status is 1, else null.
int32_t ReadJunctionSignageFromStream(ReadStreamDetails *stream, MelbrinSignage **sign);
// The eleven fields of the sign position method inside the group name (a JSON object of that name; in a
// junction record "SignageConfig"); the sign-location standards of junction standards use the same pair.
int32_t WriteSignPositionMethodToStream(WriteStreamDetails *stream, const char16_t *name, const SignageConfig *method);
int32_t ReadSignPositionMethodFromStream(ReadStreamDetails *stream, const char16_t *name, SignageConfig *method);
// The callout older signs stored after their fields, read and dropped (the name is not used).
int32_t SkipLegacyCalloutFromStream(ReadStreamDetails *stream, const char16_t *name);

// ---- Road-marking block -----------------------------------------------------------------------------------

// "Flags", "count" and the junction's markings in list order. A record of another kind in the list gives -1.
int32_t WriteJunctionLinageListToStream(WriteStreamDetails *stream, Junction *junction);
// Appends the markings read to the junction's list; below 180140 then adds the slip-lane markings (-1,
// with none of them kept, when one cannot be made).
int32_t ReadJunctionLinageListFromStream(ReadStreamDetails *stream, Junction *junction);
int32_t WriteJunctionLinageToStream(WriteStreamDetails *stream, const MelbrinLinage *marking);
// *marking is a new marking (in no list) when the status is 1, else null.
int32_t ReadJunctionLinageFromStream(ReadStreamDetails *stream, MelbrinLinage **marking);
int32_t WriteLinagePLineToStream(WriteStreamDetails *stream, const LinagePLine *line);
// *line is a new marking polyline (struct id 710, in no list) when the status is 1, else null.
int32_t ReadLinagePLineFromStream(ReadStreamDetails *stream, LinagePLine **line);
// Copies from's settings into to: everything stored but Type, Name and the lines; the solution fields
// (SolutionMode, SolutionCtrl, SolutionID, InfoName, Filter) only for data of 103001 on (|dataVersion|).
// 1; -1 for a null marking or when a text cannot be copied.
int32_t CopyLinageForSlipLane(const MelbrinLinage *from, MelbrinLinage *to, int32_t dataVersion);

// The slip-lane markings older data lack: an arm marking of OldType on a slip-lane arm (entry kinds) or on
// the arm after a slip-lane entry arm (exit kinds) gains a copy of NewType named Name.
struct SlipLaneLinageKind {
  uint32_t OldType;
  uint32_t NewType;
  const char16_t *Name;
  bool Exit;
};
constexpr int32_t kSlipLaneLinageKinds = 6;
// The six kinds: entry 100, 111, 106, then exit 101, 112, 107.
const SlipLaneLinageKind *SlipLaneLinageKinds();

// ---- Visibility block -------------------------------------------------------------------------------------

// The sight records, then "count" and the options (five fields each). Records of another kind give -1.
int32_t WriteJunctionVisibilityBlockToStream(WriteStreamDetails *stream, Junction *junction);
// Appends to the junction's sight records and options; the option state word becomes 0.
int32_t ReadJunctionVisibilityBlockFromStream(ReadStreamDetails *stream, Junction *junction);
// "count", then each check of the list (the name is not stored).
int32_t WriteJunctionVisibilityListToStream(WriteStreamDetails *stream, const char16_t *name, const LinkedList *list);
// Appends each check read, made as a junction's (1601), to list.
int32_t ReadJunctionVisibilityListFromStream(ReadStreamDetails *stream, LinkedList *list);
int32_t WriteVisibilitySymbolToStream(WriteStreamDetails *stream, const VisibilityLocation *symbol);
int32_t ReadVisibilitySymbolFromStream(ReadStreamDetails *stream, VisibilityLocation *symbol);

// ---- Road-surface block ----------------------------------------------------------------------------------

int32_t WriteJunctionSurfaceToStream(WriteStreamDetails *stream, Junction *junction);
int32_t ReadJunctionSurfaceFromStream(ReadStreamDetails *stream, Junction *junction);
