/*
** The junction record's stored form (see DB_FileReadJunctions.h). The flat parts of the arm's records are
** tables of rows (kind, key, member offset, first version read, version from which the row is no longer
** stored), run by one writer and one reader so that both list the same fields in the same order; the
** junction's own fields, which live in derived records, are written out by hand in the same order.
*/
#include "db/DB_FileReadJunctions.h"

#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_MAIN.h"
#include "inc/GlobalVariables.h"
#include "db/DB_FileReadJson.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "general/GEN_POINTS.h"
#include "platform/win/WinClock.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

using recordstream::Fail;
using recordstream::Ok;
using recordstream::Version;

// Used when reading a junction ends with a failed stream. It puts one entry in the event log and
// leaves the stream status and the junction as they are.
void LogCorrupt() { EventLog(__FILE__, __LINE__, u"Data is corrupt", nullptr, nullptr, nullptr); }

// ---- Version rules (absolute data version) ---------------------------------------------------------------

// Envelope.
constexpr int64_t kLegacyHeaderTextsAt = 88000;  // exactly this version: the legacy header's texts
// Below this version ReadLegacyJunctionHeader reads the host fields one by one; from it on the
// host record's own reader takes over.
constexpr int64_t kHeaderFrom = 88001;
// The visibility block begins at a lower version than the sign posts, although the sign posts come
// first in the stream. Data of 92250, for example, has a visibility block directly after the
// roundabout block.
constexpr int64_t kVisibilityFrom = 92200;
constexpr int64_t kSignPostsFrom = 92300;
constexpr int64_t kRoadMarkingsFrom = 103000;
// Data below this version gets kSurfaceFromOldDataBit set in its surface flags at the end of the
// envelope read, whether or not a surface block was stored.
constexpr int64_t kSurfaceMarkedBefore = 180141;
// Roundabout block.
constexpr int64_t kLeadingTempBefore = 89501;
// One version lower than the leading long is dropped: data of exactly 89500 has both the leading
// "temp" long and the vehicle path clearance.
constexpr int64_t kClearanceFrom = 89500;
constexpr int64_t kLinesFrom = 89501;
constexpr int64_t kTurnRadiiFrom = 89502;
// From 90100 up to 91999 a single zoom value stands where the whole HUD record stands from 92000
// on. Below 90100 neither is stored.
constexpr int64_t kZoomFrom = 90100;
constexpr int64_t kConflictListsFrom = 90100;
// Also gates the 90 and 180 degree turn radii and the warning percentages, which are stored much
// later in the block than the HUD record.
constexpr int64_t kHUDDataFrom = 92000;
constexpr int64_t kFlags2From = 92200;
// The roundabout reader returns early below this version, so the surface block, which follows the
// crown grips, is not read from such data either.
constexpr int64_t kCrownFrom = 92300;
constexpr int64_t kInsideLaneOffsetFrom = 160004;
constexpr int64_t kIDBefore = 160005;
// Below this version the diameter is read into a local and used twice: to correct the lane widths
// and to rebase the crown fractions. The junction keeps no member for it.
constexpr int64_t kInscribedDiameterBefore = 160014;
// Below this version a long of flags stands in front of each crown grip, the junction's and the
// arm's alike. It is read and dropped so that the offset or fraction after it is read from the
// right place.
constexpr int64_t kCrownFlagsBefore = 180142;
// Two things change at this version: the slip-lane rows switch to other keys, and the stored
// distances no longer need ConvertLegacySlipLaneDistances.
constexpr int64_t kDistanceFromRoundelFrom = 180143;
constexpr int64_t kCrownRebasedFrom = 180144;
// Display and path records.
constexpr int64_t kHUDRotationFrom = 103000;
// Below this version the HUD flags read are adjusted: when kHUDRotatedBit is clear,
// kHUDOldDefaultBit is set.
constexpr int64_t kHUDFlagsKeptFrom = 160015;
constexpr int64_t kHUDPositionFlagsFrom = 160016;
constexpr int64_t kDesignVehicleFlagsFrom = 92500;
// Arm record.
constexpr int64_t kArmNameIndexFrom = 89500;
constexpr int64_t kSpeedLimitsFrom = 89501;
constexpr int64_t kArmHUDValuesFrom = 89501;
constexpr int64_t kConflictMethodFrom = 92000;
constexpr int64_t kBlendOffsetFrom = 92200;
// Gates the deviation point, its angle and its offset as well as the elevation values, so arms in
// older data keep whatever deviation values they were created with.
constexpr int64_t kElevationsFrom = 92500;
constexpr int64_t kYieldLineFrom = 102000;
constexpr int64_t kVerticalRadiusFrom = 150052;
constexpr int64_t kDeflectionFrom = 160000;
// Overlaps kDeflectionFrom: data of 160000 and 160001 stores both a deflection and a target point,
// and the value converted from the target point then replaces the deflection read, unless the arm
// has kArmDeviationBlend set.
constexpr int64_t kTargetPointBefore = 160002;
constexpr int64_t kTurnArrowsFrom = 160003;
constexpr int64_t kExitStripingBefore = 160007;
constexpr int64_t kCurbSettingsFrom = 160009;
constexpr int64_t kCurbLinesFrom = 160012;
constexpr int64_t kGUIDFrom = 160017;
constexpr int64_t kSlipLaneFrom = 160019;
// Serves two purposes: the last stored BlendPointOffset is at 160019, and below this version a
// deviation-blend arm takes its blend point from its deviation point.
constexpr int64_t kBlendOffsetBefore = 160020;
constexpr int64_t kDeviationMovedBefore = 160025;
constexpr int64_t kMinimumLineLengthBefore = 160026;
constexpr int64_t kOptionBitsBefore = 160027;
constexpr int64_t kAlignmentOffsetFrom = 160032;
constexpr int64_t kStraightSectionFrom = 180134;
constexpr int64_t kTaperRatioFrom = 180135;
constexpr int64_t kTransitionArcFrom = 180137;
// Entry and exit geometry.
constexpr int64_t kIntersectPointsFrom = 89501;
constexpr int64_t kArcPointsFrom = 89502;
constexpr int64_t kYieldGeometryFrom = 90002;
// The version at which the flare became a record of its own. Below it four values are stored in
// another order and read through kIntersectOldFlareRows.
constexpr int64_t kFlareGeometryFrom = 102000;
constexpr int64_t kKerbOffsetBefore = 160010;
constexpr int64_t kSlipLaneLinesFrom = 160028;
constexpr int64_t kSlipLaneLanesFrom = 180139;
// Marking and display records.
constexpr int64_t kCellsFrom = 90002;
constexpr int64_t kPositionFrom = 90100;
// Below this version the arm's HUD record ends early, after two distances that are dropped: it has
// no position, no fastest-line radius and no path radii.
constexpr int64_t kLocationFrom = 92000;
constexpr int64_t kPCUCellFrom = 92200;
constexpr int64_t kCellFlagsFrom = 102000;
constexpr int64_t kAfterCrossWalkFrom = 160018;
// Below this version five grip points end a striping record. They must be consumed or the next
// record would start in the middle of them.
constexpr int64_t kStripeGripsBefore = 180146;
// Slip lane and splitter island.
constexpr int64_t kIslandLinesFrom = 92100;
constexpr int64_t kCornerRadiiFrom = 160013;
constexpr int64_t kSlipLaneEntryFrom = 160022;
constexpr int64_t kSlipLaneCurveFrom = 160023;
constexpr int64_t kTaperRatiosFrom = 160030;
constexpr int64_t kSlipLaneElevationsFrom = 180136;
// Road surface.
constexpr int64_t kSurfaceValuesFrom = 92500;
constexpr int64_t kElevatedLinesFrom = 160001;
constexpr int64_t kOffsideLinesBefore = 160000;
constexpr int64_t kSlipLaneSurfaceFrom = 160031;
constexpr int64_t kElevatedSlipLaneBefore = 180138;
constexpr int64_t kSurfaceBit22Before = 180142;
constexpr int64_t kOldSurfaceLinesBefore = 180145;
constexpr int64_t kPrimaryCrownBefore = 180147;

// Does two jobs: as the largest int64_t it lets a row pass the upper version test for real
// versions, and WriteRows selects the rows to write by comparing with it.
constexpr int64_t kStill = INT64_MAX;      // still written
// No member can have this offset, so it can mark a row without a target. ReadRow tests for it
// before it forms an address in the record.
constexpr size_t kDrop = SIZE_MAX;         // read and discarded

// Bits.
constexpr uint32_t kRoundaboutWriteClearedBit = 0x200000;
// Applied when the flags are written, not when they are read, so the top four bits do not reach
// the stream: 0xF0000001 is stored as 0x00000001.
constexpr uint32_t kArcadyStoredMask = 0x0FFFFFFF;
constexpr uint32_t kArcadyLinkBit = 0x1;
constexpr uint32_t kFastestLinesPresent = 0x4;
// The bits of HudFlags that are taken from the stream. The others are cleared on reading, so code
// that sets kPositionReadBit has to run after the HUD record is read.
constexpr uint32_t kPositionKeptBits = 0x0C00;
// Set on the display records of the roundabout and of the arms after reading, whether or not the
// data held a position for them.
constexpr uint32_t kPositionReadBit = 0x2;
constexpr uint32_t kHUDRotatedBit = 0x10;
constexpr uint32_t kHUDOldDefaultBit = 0x4;
constexpr uint32_t kDesignVehicleDroppedBit = 0x100000;
constexpr uint32_t kVisibilityStateAfterRead = 8;
// The host kind under which a read junction reports its drawing as loaded to the junction kind.
constexpr int32_t kDrawingLoadedHostKind = 5;
constexpr uint32_t kSurfaceFromOldDataBit = 0x40000000;
constexpr uint32_t kSurfaceBit20 = 0x100000;
constexpr uint32_t kSurfaceBit22 = 0x400000;
constexpr uint32_t kSurfaceClearedBit = 0x4000;
// The whole flag word given to a surface block below 92500, which stores no flags. The bit 22 rule
// is applied afterwards, so the result is 0x100 | 0x400000 = 0x400100.
constexpr uint32_t kOldSurfaceFlags = 256;
constexpr uint32_t kArmSlipLaneOption = 0x20;     // Flags bit 5
constexpr uint32_t kArmDeviationBlend = 0x80;     // Flags2 bit 7
constexpr uint32_t kArmOldSlipLaneOption = 0x200; // Flags2 bit 9
constexpr uint32_t kArmClearedCalculationBits = 0x180000;
// Replaces a separate long of older data: non-zero sets the bit and zero clears it.
constexpr uint32_t kCellOldBit = 0x8;
constexpr uint8_t kOldArrowKind = 6;
constexpr int32_t kHUDPaths = kJunctionPathRadii;
constexpr int32_t kHUDCellTextUnits = kJunctionHUDValueTextUnits;

// The factor that turns the fixed lengths in this code into the junction's drawing units. A null
// junction or a stored factor of 0 gives 1, so lengths scaled by it do not collapse to zero.
double UnitFactor(const Junction *junction) {
  const double f = junction ? junction->HostData.DBUnitToDwgDistanceFactor : 0.0;
  return f == 0.0 ? 1.0 : f;
}

// Checked downcast: null for a null junction and for one of another type. The roundabout block's
// reader and writer fail the stream on null; the arm reader uses it to decide whether the capacity
// flags can be consulted.
JunctionRoundabout *Roundabout(Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}

// ---- Field tables ----------------------------------------------------------------------------------------

enum class FK : uint8_t {
  Long,      // int32_t or uint32_t
  Bool,      // uint8_t stored as a long; non-zero reads as 1
  Short,     // int16_t or uint16_t
  Char,      // uint8_t
  Distance,  // double scaled by the stream's factor
  Double,    // double
  Point,     // sPoint
  Line,      // sPLine, the polyline form
  LineUser,  // sPLine with its vertex user data
  Text,      // sChar *
  Ident,     // CADObjectIdentifier
};

// One stored field. The version range is half open: From is the first version that has the field
// and Before the first that lacks it, so {160022, 180143} is read at 160022 and at 180142 but not
// at 180143. The order of the rows in a table is the order of the fields in the stream.
struct Row {
  FK Kind;
  const char16_t *Key;
  size_t Offset;              // kDrop: read into a scratch value and dropped
  int64_t From = 0;           // first version that holds the field
  int64_t Before = kStill;    // first version that no longer holds it (kStill: still written)
};
using Rows = std::initializer_list<Row>;

// Turns a row's offset into a typed address. Nothing checks the type, so a row's kind must match
// the member it names: a Double row on a 4-byte member would overwrite its neighbour.
template <typename T>
T *At(void *record, size_t offset) {
  return reinterpret_cast<T *>(static_cast<char *>(record) + offset);
}
template <typename T>
const T &At(const void *record, size_t offset) {
  return *reinterpret_cast<const T *>(static_cast<const char *>(record) + offset);
}

// Writes one field without looking at versions or at kDrop; WriteRows has to filter the rows
// first, since a dropped row has no member to take a value from.
void WriteRow(WriteStreamDetails *s, const void *r, const Row &f) {
  switch (f.Kind) {
    // Signed and unsigned members share this case: the 32 bits are passed on unchanged and the
    // reader puts them back the same way.
    case FK::Long: WriteLongToStream(s, f.Key, At<int32_t>(r, f.Offset)); break;
    case FK::Bool: WriteLongToStream(s, f.Key, At<uint8_t>(r, f.Offset)); break;
    case FK::Short: WriteShortToStream(s, f.Key, At<uint16_t>(r, f.Offset)); break;
    case FK::Char: WriteCharToStream(s, f.Key, At<uint8_t>(r, f.Offset)); break;
    case FK::Distance: WriteDistanceToStream(s, f.Key, At<double>(r, f.Offset)); break;
    case FK::Double: WriteDoubleToStream(s, f.Key, At<double>(r, f.Offset)); break;
    case FK::Point: WritePointToStream(s, f.Key, &At<sPoint>(r, f.Offset)); break;
    case FK::Line: WritesPLineToStream(s, f.Key, &At<sPLine>(r, f.Offset), false); break;
    case FK::LineUser: WritesPLineToStream(s, f.Key, &At<sPLine>(r, f.Offset), true); break;
    case FK::Text: WritesCharToStream(s, f.Key, At<sChar *>(r, f.Offset)); break;
    case FK::Ident: WriteCADObjectIdentifierToStream(s, f.Key, &At<CADObjectIdentifier>(r, f.Offset)); break;
  }
}

// Reads one field and either stores it in the record or discards it. A dropped row still makes its
// read call, because the fields after it can be found only once this one has been consumed.
void ReadRow(ReadStreamDetails *s, void *r, const Row &f) {
  const bool keep = f.Offset != kDrop;
  switch (f.Kind) {
    case FK::Long: ReadLongFromStream(s, f.Key, keep ? At<int32_t>(r, f.Offset) : nullptr); break;
    case FK::Bool: {
      int32_t v = 0;
      // The value is stored as a long but the member is one byte, so it goes through a local. Any
      // non-zero value becomes 1, and the member keeps its old value when the read fails.
      if (Ok(ReadLongFromStream(s, f.Key, &v)) && keep) *At<uint8_t>(r, f.Offset) = v != 0 ? 1 : 0;
      break;
    }
    case FK::Short: ReadShortFromStream(s, f.Key, keep ? At<uint16_t>(r, f.Offset) : nullptr); break;
    case FK::Char: ReadCharFromStream(s, f.Key, keep ? At<uint8_t>(r, f.Offset) : nullptr); break;
    case FK::Distance: ReadDistanceFromStream(s, f.Key, keep ? At<double>(r, f.Offset) : nullptr); break;
    case FK::Double: ReadDoubleFromStream(s, f.Key, keep ? At<double>(r, f.Offset) : nullptr); break;
    case FK::Point: {
      sPoint p{};
      // The point is read into a local first, so a failed read leaves the member's old coordinates
      // whole rather than partly replaced.
      if (Ok(ReadPointFromStream(s, f.Key, &p)) && keep) *At<sPoint>(r, f.Offset) = p;
      break;
    }
    case FK::Line:
    case FK::LineUser:
      // A line is read whole into the member: what it held before is given back first.
      if (keep && Ok(s->Status)) DropsPLineVertexList(At<sPLine>(r, f.Offset));
      ReadsPLineFromStream(s, f.Key, keep ? At<sPLine>(r, f.Offset) : nullptr);
      break;
    case FK::Text:
      if (keep) {
        ReadsCharFromStream(s, f.Key, At<sChar *>(r, f.Offset));
      } else {
        // A dropped text still needs somewhere to go, because the reader allocates it. It is
        // released at once.
        sChar *scratch = nullptr;
        ReadsCharFromStream(s, f.Key, &scratch);
        DropsChar(&scratch);
      }
      break;
    case FK::Ident: {
      CADObjectIdentifier scratch{};
      ReadCADObjectIdentifierFromStream(s, f.Key, keep ? At<CADObjectIdentifier>(r, f.Offset) : &scratch);
      break;
    }
  }
}

// Writes the rows that are still current, in table order, so output has the newest layout whatever
// version the junction was read from. A row with kDrop must also have an end version, or it would
// be written from an offset that is no member.
int32_t WriteRows(WriteStreamDetails *s, const void *record, Rows rows) {
  for (const Row &f : rows)
    if (f.Before == kStill) WriteRow(s, record, f);
  return s->Status;
}
// Reads the rows whose version range contains the stream's version. Failures are not tested
// between rows; the status returned at the end tells the caller whether the record can be used.
int32_t ReadRows(ReadStreamDetails *s, void *record, Rows rows) {
  // The absolute version is taken once, since it is the same for the whole stream.
  const int64_t v = Version(s);
  for (const Row &f : rows)
    if (v >= f.From && v < f.Before) ReadRow(s, record, f);
  return s->Status;
}

// The key is made from the member's name, the empty u literal turning it into a UTF-16 string.
// Renaming a member listed this way therefore renames its key in the keyed form of the data, and
// existing data would no longer match; use FK_ or FKV to keep the old key.
#define F(kind, Record, member) Row{FK::kind, u"" #member, offsetof(Record, member)}
#define FV(kind, Record, member, from) Row{FK::kind, u"" #member, offsetof(Record, member), from}
// For a member whose key is not its own spelling, such as a nested member or an array element:
// General.InnerLaneWidth is stored as "InnerLaneWidth".
#define FK_(kind, key, Record, member) Row{FK::kind, key, offsetof(Record, member)}
#define FKV(kind, key, Record, member, from, before) Row{FK::kind, key, offsetof(Record, member), from, before}
// For a field that has no member any more. Its offset is kDrop and its end version keeps it out of
// WriteRows, so it is consumed from old data and not written again.
#define OLD(kind, key, from, before) Row{FK::kind, key, kDrop, from, before}

// The four fields of a grip, for the junction's grips and the display table's anchors alike.
template <typename Grip>
void WriteGripFields(WriteStreamDetails *s, const Grip &g) {
  WriteLongToStream(s, u"Active", g.Active);
  WritePointToStream(s, u"Point", &g.Point);
  WritePointToStream(s, u"Associate", &g.Associate);
  WriteDoubleToStream(s, u"Angle", g.Angle);
}
template <typename Grip>
void ReadGripFields(ReadStreamDetails *s, Grip *g) {
  // Starts from the present value, and the member is replaced only after a successful read. A
  // stored value other than 0 reads as 1.
  int32_t active = g->Active;
  if (Ok(ReadLongFromStream(s, u"Active", &active))) g->Active = active != 0 ? 1 : 0;
  ReadPointFromStream(s, u"Point", &g->Point);
  ReadPointFromStream(s, u"Associate", &g->Associate);
  ReadDoubleFromStream(s, u"Angle", &g->Angle);
}

// A count read from data that bounds a loop: 0 when negative, at most cap.
int32_t BoundedCount(int32_t value, int32_t cap) {
  // Zero and negative counts give 0, so a loop over the result does not run at all. With a cap of
  // 16, -3 gives 0, 5 gives 5 and 70 gives 16.
  if (value <= 0) return 0;
  return std::min(value, cap);
}

// ---- Display and path records ----------------------------------------------------------------------------

using FL = JunctionFastestLine;
// These fields have no version limits: they are the same in every version that stores fastest
// lines. Changing their order would break the reading of existing data.
const Rows kFastestLineRows = {
    F(Long, FL, EnableDisplay), F(Long, FL, EntryArm), F(Long, FL, EntryLane),       F(Long, FL, ExitArm),
    F(Long, FL, ExitLane),      F(Long, FL, CirculatoryLane), F(Double, FL, MaxSpeed), F(Distance, FL, MinRadius),
    F(Point, FL, MinRadiusPoint), F(Line, FL, Path),
};

using FD = JunctionFastestLineFixedData;
const Rows kFixedDataRows = {
    F(Distance, FD, Threshold), F(Distance, FD, WarningThreshold), F(Distance, FD, GammaX),
    F(Distance, FD, GammaY),    F(Distance, FD, Tension),
};

using DV = JunctionDesignVehicle;
// The two leading longs are missing below 92500, where a vehicle record starts with its name.
const Rows kDesignVehicleRows = {
    FV(Long, DV, Flags, kDesignVehicleFlagsFrom), FV(Long, DV, TypeID, kDesignVehicleFlagsFrom),
    F(Text, DV, Name),
    F(Distance, DV, OverallWidth),     F(Distance, DV, FrontOverhang),    F(Distance, DV, RearOverhang),
    F(Distance, DV, TractorWheelbase), F(Distance, DV, TrailerWheelbase), F(Distance, DV, KingpinOffset),
    F(Distance, DV, DrawbarLength),
};

using VP = JunctionVehiclePathSettings;
const Rows kVehiclePathRows = {
    F(Distance, VP, StartDistanceFromIntersect), F(Distance, VP, StartOffset),
    F(Distance, VP, EntryOffset),                F(Distance, VP, ExitOffset),
    F(Distance, VP, IslandOffset),               F(Distance, VP, RadiusCalculationLength),
    F(Distance, VP, EndDistanceFromIntersect),   F(Distance, VP, EndOffset),
    F(Long, VP, CalculationType),
};

// ---- Entry and exit geometry -----------------------------------------------------------------------------

using AI = JunctionArmIntersect;
// Array elements share one key and are told apart by their order. The arc points alternate, inner
// 0, outer 0, inner 1, outer 1, and that interleaving is part of the stored form.
const Rows kIntersectHeadRows = {
    F(Point, AI, IslandIntersect),
    F(Point, AI, IslandCentre),
    FV(Point, AI, PointF1, kIntersectPointsFrom),
    FV(Point, AI, PointH1, kIntersectPointsFrom),
    F(Point, AI, PointB),
    F(Point, AI, LineCentre),
    F(Point, AI, LineIntersect),
    F(Point, AI, YieldIntersect),
    FK_(Point, u"ReferencePoint", AI, ReferencePoint[0]),
    FK_(Point, u"ReferencePoint", AI, ReferencePoint[1]),
    FK_(Point, u"ReferencePoint", AI, ReferencePoint[2]),
    FK_(Point, u"ReferencePoint", AI, ReferencePoint[3]),
    FKV(Point, u"InnerArcPoints", AI, InnerArcPoints[0], kArcPointsFrom, kStill),
    FKV(Point, u"OuterArcPoints", AI, OuterArcPoints[0], kArcPointsFrom, kStill),
    FKV(Point, u"InnerArcPoints", AI, InnerArcPoints[1], kArcPointsFrom, kStill),
    FKV(Point, u"OuterArcPoints", AI, OuterArcPoints[1], kArcPointsFrom, kStill),
    F(Double, AI, AngleFromPointF),
};
// Below 102000 in place of the tangent and the flare geometry.
const Rows kIntersectOldFlareRows = {
    FKV(Distance, u"EffectiveFlareLength", AI, Flare.EffectiveFlareLength, 0, kFlareGeometryFrom),
    FKV(Distance, u"SharpnessOfFlare", AI, Flare.SharpnessOfFlare, 0, kFlareGeometryFrom),
    FKV(Double, u"CentreLineTangent", AI, CentreLineTangent, 0, kFlareGeometryFrom),
    FKV(Double, u"EntryAngle", AI, Flare.EntryAngle, 0, kFlareGeometryFrom),
};
// Follows the flare in both layouts, so the reader runs it after either branch. Two grips without
// version limits come after these rows.
const Rows kIntersectTailRows = {
    FV(Short, AI, AdditionalLanes, kIntersectPointsFrom),
    FV(Point, AI, AdditionalLanePoint, kIntersectPointsFrom),
    FV(Point, AI, TaperLanePoint, kIntersectPointsFrom),
};

using AF = JunctionArmFlare;
const Rows kFlareRows = {
    F(Distance, AF, EffectiveFlareLength), F(Distance, AF, SharpnessOfFlare), F(Double, AF, EntryAngle),
    F(Distance, AF, Radius), F(Point, AF, Centre), F(Point, AF, ArcStart), F(Point, AF, ArcMid), F(Point, AF, ArcEnd),
};

using CS = JunctionArmCalculatedSide;
// The rows end where the lane records begin. The lanes are written by a loop, which is why the
// yield line's angle and radius sit in a second table that is run after them.
const Rows kCalculatedHeadRows = {
    OLD(Distance, u"KerbOffset", 0, kKerbOffsetBefore),
    F(Line, CS, InnerDefinitionLine),
    F(Line, CS, OuterDefinitionLine),
    F(Line, CS, YieldLine),
    F(Line, CS, ExtendedInnerLine),
    F(Line, CS, CentreLine),
    FV(Line, CS, ShortInnerLine, kCurbLinesFrom),
    FV(Line, CS, OuterCurbLine, kCurbLinesFrom),
    FV(Line, CS, SlipLaneInnerDefinitionLine, kSlipLaneLinesFrom),
    FV(Line, CS, SlipLaneOuterDefinitionLine, kSlipLaneLinesFrom),
    FV(Line, CS, SlipLaneIslandCurbLine, kSlipLaneLinesFrom),
    FV(Point, CS, SLPointA, kSlipLaneLinesFrom),
    FV(Point, CS, SLPointAC, kSlipLaneLinesFrom),
    FV(Point, CS, SLPointTS, kSlipLaneLinesFrom),
    FV(Point, CS, SLPointTE, kSlipLaneLinesFrom),
    FV(Point, CS, SLPointMerge, kSlipLaneLinesFrom),
    FV(Point, CS, SLJoinArcCentre, kSlipLaneLinesFrom),
    FV(Point, CS, SLMiddleArcCentre, kSlipLaneLinesFrom),
};
const Rows kCalculatedTailRows = {
    FV(Double, CS, YieldLineAngle, kYieldGeometryFrom),
    FV(Distance, CS, YieldLineRadius, kYieldGeometryFrom),
};

using AL = JunctionArmLane;
const Rows kLaneRows = {
    F(Line, AL, CalculatedAlignment), F(Line, AL, LaneMarkingLine),     F(Long, AL, Flags),
    F(Distance, AL, ArrowDistanceAlongCentre), F(Point, AL, IntersectPoint), F(Double, AL, IntersectAngle),
    F(Distance, AL, AdditionalLaneLength), F(Distance, AL, TaperLaneLength),
};

// ---- Marking and display records ----------------------------------------------------------------------

using AC = JunctionArmCrossing;
const Rows kCrossingRows = {
    F(Long, AC, Flags),        F(Long, AC, Type),       F(Long, AC, LineType),        F(Long, AC, Colour),
    F(Distance, AC, Offset),   F(Distance, AC, Width),  F(Double, AC, Angle),         F(Line, AC, InnerLine),
    F(Line, AC, OuterLine),    F(Point, AC, InnerGripPoint), F(Point, AC, OuterGripPoint), F(Point, AC, AngleGripPoint),
};

using ST = JunctionArmStripes;
// The fields in front of the stripe polylines. The count, the polylines and the two disabled maps
// are handled by hand because the number of lines varies.
const Rows kStripingHeadRows = {
    F(Long, ST, Flags),          F(Long, ST, Type),           F(Long, ST, Colour),
    F(Distance, ST, OuterOffset), F(Distance, ST, OuterSpacing), F(Distance, ST, InnerOffset),
    F(Distance, ST, InnerSpacing), F(Distance, ST, Length),    F(Double, ST, Angle),
};

using TA = JunctionArmLaneTurnArrows;
const Rows kTurnArrowRows = {
    F(Distance, TA, OffsetFromIntersect),
    F(Distance, TA, DistanceBeforeCrossWalk),
    FV(Distance, TA, DistanceAfterCrossWalk, kAfterCrossWalkFrom),
    F(Distance, TA, Length),
    F(Distance, TA, Width),
};

using YL = JunctionArmYieldLine;
const Rows kYieldLineRows = {
    F(Long, YL, Flags), F(Long, YL, YieldLineType), F(Distance, YL, EntryOffset), F(Distance, YL, ExitOffset),
};

using PR = JunctionPathRadius;
const Rows kPathRadiusRows = {
    F(Bool, PR, Active), F(Distance, PR, Radius),    F(Double, PR, Speed),          F(Point, PR, Centre),
    F(Point, PR, Point), F(Bool, PR, CalcCentre), F(Point, PR, DisplayCentre),
};

// ---- Slip lane and splitter island ------------------------------------------------------------------------

using SL = JunctionArmSlipLane;
// Two pairs of rows share a member. EntryDistanceToBlendPoint covers 160022 to 180142 and
// EntryDistanceFromRoundel starts at 180143, both with the same target, so one version meets one
// of them; the exit side does the same. The older value has another meaning and is converted once
// the arms are in the table.
const Rows kSlipLaneRows = {
    FK_(Long, u"SlipLaneType", SL, General.SlipLaneType),
    OLD(Distance, u"RoadWidth", 0, kSlipLaneEntryFrom),
    FK_(Distance, u"InnerLaneWidth", SL, General.InnerLaneWidth),
    FK_(Distance, u"OuterLaneWidth", SL, General.OuterLaneWidth),
    FKV(Long, u"EntryNewLaneNumber", SL, Entry.EntryNewLaneNumber, kSlipLaneEntryFrom, kStill),
    FKV(Long, u"ExitNewLaneNumber", SL, Exit.ExitNewLaneNumber, kSlipLaneEntryFrom, kStill),
    FKV(Distance, u"EntryDecelerationRegionLength", SL, Entry.EntryDecelerationRegionLength, kSlipLaneEntryFrom, kStill),
    FKV(Double, u"EntryOuterFlareLengthRatio", SL, Entry.EntryOuterFlareLengthRatio, kSlipLaneEntryFrom, kStill),
    FKV(Distance, u"EntryGapLength", SL, Entry.EntryGapLength, kSlipLaneEntryFrom, kStill),
    FKV(Distance, u"EntryDistanceToBlendPoint", SL, Entry.EntryDistanceFromRoundel, kSlipLaneEntryFrom,
        kDistanceFromRoundelFrom),
    FKV(Distance, u"EntryDistanceFromRoundel", SL, Entry.EntryDistanceFromRoundel, kDistanceFromRoundelFrom, kStill),
    FKV(Distance, u"EntryInnerFlareRadius", SL, Entry.EntryInnerFlareRadius, kSlipLaneEntryFrom, kStill),
    FKV(Distance, u"EntryOuterFlareRadius", SL, Entry.EntryOuterFlareRadius, kSlipLaneEntryFrom, kStill),
    FKV(Double, u"EntryInnerTaperLengthRatio", SL, Entry.EntryInnerTaperLengthRatio, kTaperRatiosFrom, kStill),
    FKV(Bool, u"EntryAdjustCurbOffsetWithFlare", SL, Entry.EntryAdjustCurbOffsetWithFlare, kSlipLaneEntryFrom, kStill),
    FKV(Distance, u"InnerCurbOffset", SL, Curve.InnerCurbOffset, kSlipLaneCurveFrom, kStill),
    FKV(Distance, u"OuterCurbOffset", SL, Curve.OuterCurbOffset, kSlipLaneCurveFrom, kStill),
    FKV(Distance, u"EntryRadius", SL, Curve.EntryRadius, kSlipLaneCurveFrom, kStill),
    FKV(Distance, u"MiddleRadius", SL, Curve.MiddleRadius, kSlipLaneCurveFrom, kStill),
    FKV(Distance, u"ExitRadius", SL, Curve.ExitRadius, kSlipLaneCurveFrom, kStill),
    FKV(Distance, u"EntryIslandRadius", SL, Curve.EntryIslandRadius, kSlipLaneCurveFrom, kStill),
    FKV(Distance, u"ExitIslandRadius", SL, Curve.ExitIslandRadius, kSlipLaneCurveFrom, kStill),
    FKV(Distance, u"EntryIslandWidth", SL, Curve.EntryIslandWidth, kSlipLaneCurveFrom, kStill),
    FKV(Distance, u"ExitIslandWidth", SL, Curve.ExitIslandWidth, kSlipLaneCurveFrom, kStill),
    FKV(Distance, u"MaxIslandWidth", SL, Curve.MaxIslandWidth, kSlipLaneCurveFrom, kStill),
    FKV(Bool, u"hasSlipLaneIsland", SL, Curve.hasSlipLaneIsland, kSlipLaneCurveFrom, kStill),
    FKV(Distance, u"ExitAccelerationRegionLength", SL, Exit.ExitAccelerationRegionLength, kSlipLaneEntryFrom, kStill),
    FKV(Double, u"ExitOuterFlareLengthRatio", SL, Exit.ExitOuterFlareLengthRatio, kSlipLaneEntryFrom, kStill),
    FKV(Distance, u"ExitGapLength", SL, Exit.ExitGapLength, kSlipLaneEntryFrom, kStill),
    FKV(Distance, u"ExitDistanceToBlendPoint", SL, Exit.ExitDistanceFromRoundel, kSlipLaneEntryFrom,
        kDistanceFromRoundelFrom),
    FKV(Distance, u"ExitDistanceFromRoundel", SL, Exit.ExitDistanceFromRoundel, kDistanceFromRoundelFrom, kStill),
    FKV(Distance, u"ExitInnerFlareRadius", SL, Exit.ExitInnerFlareRadius, kSlipLaneEntryFrom, kStill),
    FKV(Distance, u"ExitOuterFlareRadius", SL, Exit.ExitOuterFlareRadius, kSlipLaneEntryFrom, kStill),
    FKV(Double, u"ExitInnerTaperLengthRatio", SL, Exit.ExitInnerTaperLengthRatio, kTaperRatiosFrom, kStill),
    FKV(Bool, u"ExitAdjustCurbOffsetWithFlare", SL, Exit.ExitAdjustCurbOffsetWithFlare, kSlipLaneEntryFrom, kStill),
    FKV(Distance, u"MiddleElevationAdjustment", SL, Elevations.MiddleElevationAdjustment, kSlipLaneElevationsFrom, kStill),
    FKV(Distance, u"EntryElevationAdjustment", SL, Elevations.EntryElevationAdjustment, kSlipLaneElevationsFrom, kStill),
    FKV(Distance, u"EntryElevationAdjustmentOffset", SL, Elevations.EntryElevationAdjustmentOffset,
        kSlipLaneElevationsFrom, kStill),
    FKV(Distance, u"ExitElevationAdjustment", SL, Elevations.ExitElevationAdjustment, kSlipLaneElevationsFrom, kStill),
    FKV(Distance, u"ExitElevationAdjustmentOffset", SL, Elevations.ExitElevationAdjustmentOffset,
        kSlipLaneElevationsFrom, kStill),
    FKV(Distance, u"EntryTranstionDistance", SL, Elevations.EntryTranstionDistance, kSlipLaneElevationsFrom, kStill),
    FKV(Double, u"EntryRegionCrossfall", SL, Elevations.EntryRegionCrossfall, kSlipLaneElevationsFrom, kStill),
    FKV(Distance, u"EntryCurveTranstionDistance", SL, Elevations.EntryCurveTranstionDistance, kSlipLaneElevationsFrom,
        kStill),
    FKV(Double, u"EntryCurveCrossfall", SL, Elevations.EntryCurveCrossfall, kSlipLaneElevationsFrom, kStill),
    FKV(Double, u"MiddleCurveCrossfall", SL, Elevations.MiddleCurveCrossfall, kSlipLaneElevationsFrom, kStill),
    FKV(Distance, u"ExitTranstionDistance", SL, Elevations.ExitTranstionDistance, kSlipLaneElevationsFrom, kStill),
    FKV(Double, u"ExitRegionCrossfall", SL, Elevations.ExitRegionCrossfall, kSlipLaneElevationsFrom, kStill),
    FKV(Distance, u"ExitCurveTranstionDistance", SL, Elevations.ExitCurveTranstionDistance, kSlipLaneElevationsFrom,
        kStill),
    FKV(Double, u"ExitCurveCrossfall", SL, Elevations.ExitCurveCrossfall, kSlipLaneElevationsFrom, kStill),
};

using IC = JunctionArmIslandCrossing;
// The corner radii came in at 160013, in the middle of the record, so older data goes from the
// kerb fillet radius straight to the outer line.
const Rows kIslandCrossingRows = {
    F(Long, IC, Type),
    F(Long, IC, Flags),
    F(Distance, IC, RefugeWidth),
    F(Distance, IC, KerbOffset),
    F(Distance, IC, KerbFilletRadius),
    FV(Distance, IC, EntryCornerRadius, kCornerRadiiFrom),
    FV(Distance, IC, InternalCornerRadius, kCornerRadiiFrom),
    FV(Distance, IC, ExternalCornerRadius, kCornerRadiiFrom),
    F(Line, IC, OuterLine),
    F(Line, IC, InnerLine),
    FK_(Point, u"IntersectPoint", IC, IntersectPoint[0]),
    FK_(Point, u"IntersectPoint", IC, IntersectPoint[1]),
    FK_(Point, u"IntersectPoint", IC, IntersectPoint[2]),
    FK_(Point, u"IntersectPoint", IC, IntersectPoint[3]),
    FK_(Point, u"RefugePoint", IC, RefugePoint[0]),
    FK_(Point, u"RefugePoint", IC, RefugePoint[1]),
    FK_(Point, u"RefugePoint", IC, RefugePoint[2]),
    FK_(Point, u"RefugePoint", IC, RefugePoint[3]),
};

// ---- Road surface --------------------------------------------------------------------------------------

using SC = JunctionArmSurfaceConstruction;
// One arm's surface lines. ArmConstructionAlignmentElevation is the row that keeps its vertex user
// data. The dropped rows stand at the places the lines had in old data; moving them to the end
// would put the following reads out of step.
const Rows kSurfaceArmRows = {
    F(Line, SC, ArmConstructionAlignment),
    FV(LineUser, SC, ArmConstructionAlignmentElevation, kSurfaceValuesFrom),
    F(Line, SC, ArmConstructionStockdaleCrownLine),
    F(Line, SC, ArmConstructionEntryStockdaleCrownLine),
    F(Line, SC, ArmConstructionExitStockdaleCrownLine),
    F(Line, SC, ArmConstructionOuterETWLine),
    F(Line, SC, ArmConstructionInnerLine),
    FV(Line, SC, ArmConstructionElevatedAlignment, kElevatedLinesFrom),
    FV(Line, SC, ArmConstructionElevatedOuterETW, kElevatedLinesFrom),
    FV(Line, SC, ArmConstructionElevatedCrownline, kElevatedLinesFrom),
    FV(Line, SC, ArmConstructionEntryElevatedAlignment, kElevatedLinesFrom),
    FV(Line, SC, ArmConstructionOuterKerbLine, kSlipLaneSurfaceFrom),
    FV(Line, SC, ArmConstructionSlipLaneOuterLine, kSlipLaneSurfaceFrom),
    FV(Line, SC, ArmConstructionSlipLaneInnerLine, kSlipLaneSurfaceFrom),
    OLD(Line, u"ArmConstructionElevatedSlipLaneNearside", kSlipLaneSurfaceFrom, kElevatedSlipLaneBefore),
    OLD(Line, u"ArmConstructionElevatedSlipLaneOffside", kSlipLaneSurfaceFrom, kElevatedSlipLaneBefore),
    FV(Line, SC, ArmConstructionElevatedOuterKerb, kSlipLaneSurfaceFrom),
    OLD(Line, u"ArmConstructionOffsideEntryLine", 0, kOffsideLinesBefore),
    OLD(Line, u"ArmConstructionOffsideExitLine", 0, kOffsideLinesBefore),
    OLD(Line, u"ArmConstructionSplitterLine", 0, kOffsideLinesBefore),
};

// The discarded lines that open the surface block of older data.
const Rows kSurfaceOldRows = {
    OLD(Line, u"ICDLine", 0, kOldSurfaceLinesBefore),
    OLD(Line, u"IslandLine", 0, kOldSurfaceLinesBefore),
    OLD(Line, u"ApronLine", 0, kOldSurfaceLinesBefore),
    OLD(Line, u"PrimaryCrown", 0, kPrimaryCrownBefore),
    OLD(Line, u"SecondaryCrown", 0, kOldSurfaceLinesBefore),
    OLD(Line, u"MergeLine.PLine", kSurfaceValuesFrom, kPrimaryCrownBefore),
    OLD(Line, u"MergeLineElevation.PLine", kSurfaceValuesFrom, kOldSurfaceLinesBefore),
};

// ---- Arm record ---------------------------------------------------------------------------------------------

using JA = JunctionArm;
// Stands apart from the option rows because the reader converts the line breaks of Description and
// Notes between the two tables.
const Rows kArmIdentityRows = {
    F(Long, JA, ID), FV(Text, JA, GUID, kGUIDFrom), F(Text, JA, Name), F(Text, JA, Description), F(Text, JA, Notes),
};
// Flags and Flags2 are in this table, read early, because later steps of the arm reader branch on
// bits of Flags2.
const Rows kArmOptionRows = {
    F(Long, JA, ArmIndex), F(Long, JA, Flags), FV(Long, JA, Flags2, kFlags2From), F(Point, JA, IntersectPoint),
    FV(Long, JA, ArmNameIndex, kArmNameIndexFrom),
};
const Rows kArmEntryRows = {
    FV(Double, JA, EntrySpeedLimit, kSpeedLimitsFrom), F(Distance, JA, EntryIslandRadius),
    F(Distance, JA, EntryLineRadius),                   F(Distance, JA, EntryAdditionalLaneLength),
    F(Distance, JA, EntryTaperLaneLength),              F(Distance, JA, EntryFlareLaneWidth),
};
const Rows kArmExitRows = {
    FV(Double, JA, ExitSpeedLimit, kSpeedLimitsFrom), F(Distance, JA, ExitIslandRadius),
    F(Distance, JA, ExitLineRadius),                   F(Distance, JA, ExitAdditionalLaneLength),
    F(Distance, JA, ExitTaperLaneLength),              F(Distance, JA, ExitFlareLaneWidth),
};
// Kept separate from the deflection rows because data below 160002 has the target point's angle
// and length between the two tables.
const Rows kArmGeometryRows = {
    OLD(Distance, u"MinimumDefinitionLineLength", 0, kMinimumLineLengthBefore),
    F(Distance, JA, RoadCentreGapWidth),
    F(Distance, JA, EntryExitRadius),
};
// Three fields added at three versions: data of 160000 to 180133 has the deflection alone, from
// 180134 the straight section follows, and from 180137 the arc radius as well.
const Rows kArmDeflectionRows = {
    FV(Distance, JA, Deflection, kDeflectionFrom),
    FV(Distance, JA, StraightSectionLength, kStraightSectionFrom),
    FV(Distance, JA, TransitionArcRadius, kTransitionArcFrom),
};
// ApplyBlendAndDeviationRules depends on this table: the blend and deviation points it works with
// are read here, so it has to run directly afterwards.
const Rows kArmAlignmentRows = {
    F(Line, JA, Alignment),
    FV(Distance, JA, AlignmentOffset, kAlignmentOffsetFrom),
    F(Point, JA, BlendPoint),
    F(Double, JA, BlendPointAngle),
    OLD(Distance, u"BlendPointOffset", kBlendOffsetFrom, kBlendOffsetBefore),
    FV(Point, JA, DeviationPoint, kElevationsFrom),
    FV(Double, JA, DeviationPointAngle, kElevationsFrom),
    FV(Distance, JA, DeviationPointOffset, kElevationsFrom),
    F(Long, JA, CalculationFlags),
    F(Line, JA, AdjustedAlignment),
};
// The last rows of an arm record. The nested members are given explicit keys, so the stored names
// are "Flags" or "GradeAtStart" without the Elevations prefix.
const Rows kArmElevationRows = {
    FKV(Long, u"Flags", JA, Elevations.Flags, kElevationsFrom, kStill),
    FKV(Double, u"GradeAtStart", JA, Elevations.GradeAtStart, kElevationsFrom, kStill),
    FKV(Distance, u"ElevationAtStart", JA, Elevations.ElevationAtStart, kElevationsFrom, kStill),
    FKV(Double, u"CrownToEntrySideCrossfall", JA, Elevations.CrownToEntrySideCrossfall, kElevationsFrom, kStill),
    FKV(Double, u"CrownToExitSideCrossfall", JA, Elevations.CrownToExitSideCrossfall, kElevationsFrom, kStill),
    FKV(Double, u"VerticalTransitionRadius", JA, Elevations.VerticalTransitionRadius, kVerticalRadiusFrom, kStill),
    FV(Line, JA, UserDefinedElevations, kElevationsFrom),
    FV(Ident, JA, AlignmentCADObjectID, kElevationsFrom),
    FV(Ident, JA, ProfileCADObjectID, kElevationsFrom),
};

// ---- Legacy header ----------------------------------------------------------------------------------------

void ReadLegacyJunctionHeader(ReadStreamDetails *s, HostInterfaceData *host) {
  // Reads the host fields one by one in the order that data below 88001 stored them. The distance
  // factor is among them, and UnitFactor uses it later when lengths are converted.
  ReadVersionDataFromStream(s, u"VersionData", &host->VersionData);
  ReadUnitFromStream(s, u"DrawingUnits", &host->DrawingUnits);
  ReadDistanceFromStream(s, u"DBUnitToDwgDistanceFactor", &host->DBUnitToDwgDistanceFactor);
  ReadDoubleFromStream(s, u"UnitToDUFactor", &host->UnitToDUFactor);
  // The stored value is a long and the member is 16 bits wide, so it passes through a local. If
  // the read fails the member keeps its value.
  int32_t layering = host->LayeringConvention;
  if (Ok(ReadLongFromStream(s, u"LayeringConvention", &layering))) host->LayeringConvention = uint16_t(layering);
  ReadLongFromStream(s, u"LevelNumber", &host->LevelNumber);
  // Two distances that no member holds. They are read with a null target to move past them to the
  // texts or to the end of the header.
  ReadDoubleFromStream(s, u"Distance", nullptr);
  ReadDoubleFromStream(s, u"Distance", nullptr);
  // An equality test, not a lower limit: below 88000 the header ends before the texts, and from
  // 88001 this function is not called.
  if (Version(s) == kLegacyHeaderTextsAt) {
    ReadsCharFromStream(s, u"Title", &host->Title);
    ReadsCharFromStream(s, u"Comment", &host->Comment);
    ReadsCharFromStream(s, u"Draftsman", &host->Draftsman);
    ReadsCharFromStream(s, u"StatusText", &host->StatusText);
    ConvertLegacyLineBreaks(s, &host->Description);
    ConvertLegacyLineBreaks(s, &host->Comment);
  }
}

// ---- Roundabout helpers -------------------------------------------------------------------------------------

// The summed widths of the lanes the inscribed radius counts: the first one, or up to four.
double CountedLaneWidths(const JunctionRoundabout *r) {
  const int32_t n = r->CirculatoryLanes;
  const int32_t k = n < 2 ? 1 : std::min(n, kJunctionInscribedLanesCounted);
  double sum = 0.0;
  for (int32_t i = 0; i < k; ++i) sum += r->CirculatoryLaneWidths[i];
  return sum;
}

// Data older than 160014 stored the inscribed diameter; lanes that do not add up to it within a metre
// share the difference.
void ConvertLegacyLaneWidths(JunctionRoundabout *r, double inscribedDiameter) {
  const int32_t n = r->CirculatoryLanes;
  // Without a stored diameter there is nothing to compare with, and a lane count outside the array
  // would make the loop below run past its end.
  if (inscribedDiameter <= 0.0 || n < 1 || n > kJunctionCirculatoryLanes) return;
  const double b = r->CentreIslandDiameter / 2.0 + r->ApronWidth + r->InsideLaneOffset;
  const double d = 2.0 * (b + CountedLaneWidths(r));
  if (std::fabs(d - inscribedDiameter) <= 1000.0 * UnitFactor(r)) return;
  // Half of the difference, because the diameter crosses the lanes on both sides of the centre,
  // and then an equal part for each lane.
  const double share = (inscribedDiameter - d) / (2.0 * n);
  for (int32_t i = 0; i < n; ++i) r->CirculatoryLaneWidths[i] += share;
}

// A crown fraction of older data measured at radius r from the centre, taken again across the
// circulatory carriageway.
void RebaseCrownFraction(JunctionRoundabout *r, JunctionFractionGrip *grip, double radius) {
  sPoint p{};
  VectorEnd(&r->Location, radius, 0.0, &p);
  // The point gets the height of the roundabout's centre, so that the two lie in one plane.
  p.z = r->Location.z;
  grip->Fraction = GetRoundelCrownLinePosition(r, &p);
}

// Turns old fractions into radii and takes them again. Data below 160014 with a stored diameter
// goes through both steps, the second working on what the first left. A fraction of 0 is passed
// over in both. It needs the widths, the apron and the curb offset, so it runs after they have
// been read and corrected.
void ConvertLegacyCrownFractions(ReadStreamDetails *s, JunctionRoundabout *r, double inscribedDiameter) {
  const int64_t v = Version(s);
  JunctionFractionGrip *grips[] = {&r->CrownLines.Primary, &r->CrownLines.Secondary};
  if (v < kInscribedDiameterBefore && inscribedDiameter > 0.0)
    for (JunctionFractionGrip *g : grips)
      if (g->Fraction != 0.0) {
        // The old fraction ran from the island's edge to the inscribed circle: with an island
        // radius of 10000, a diameter of 40000 and a fraction of 0.5, the crown lies at 10000 +
        // (20000 - 10000) * 0.5 = 15000.
        const double island = r->CentreIslandDiameter / 2.0;
        RebaseCrownFraction(r, g, island + (inscribedDiameter / 2.0 - island) * g->Fraction);
      }
  if (v < kCrownRebasedFrom)
    for (JunctionFractionGrip *g : grips)
      if (g->Fraction != 0.0) {
        // Here the fraction runs from the apron's outer edge over the inner offset, the counted
        // lanes and the curb offset: with an edge at 10000, lanes of 10000, a curb offset of 500,
        // no inner offset and a fraction of 0.5, the radius is 10000 + 10500 * 0.5 = 15250.
        const double apron = r->CentreIslandDiameter / 2.0 + r->ApronWidth;
        RebaseCrownFraction(r, g, apron + (r->InsideLaneOffset + CountedLaneWidths(r) + r->CurbOffset) * g->Fraction);
      }
}

// Older data measured the slip-lane distances from the blend point; they are taken from the roundabout.
void ConvertLegacySlipLaneDistances(JunctionRoundabout *r, int32_t slots) {
  for (int32_t i = 0; i < slots; ++i) {
    JunctionArm *arm = r->ArmTable[i].Arm;
    if (!arm) continue;
    // The length of the adjusted alignment is the base of both conversions. With a length of
    // 50000, a stored 12000 becomes 38000.
    const double length = sPLineLength(&arm->AdjustedAlignment, nullptr);
    arm->ArmSlipLane.Entry.EntryDistanceFromRoundel = length - arm->ArmSlipLane.Entry.EntryDistanceFromRoundel;
    // The exit distance belongs to the preceding arm's record but is measured along this arm's
    // alignment, so it is converted with the same length.
    if (JunctionArm *preceding = arm->GetPrecedingEntryArm(r))
      preceding->ArmSlipLane.Exit.ExitDistanceFromRoundel = length - preceding->ArmSlipLane.Exit.ExitDistanceFromRoundel;
  }
}

// The arm of the list with that ArmIndex (the last of several), null when none.
JunctionArm *ArmWithIndex(Junction *j, int32_t index) {
  JunctionArm *found = nullptr;
  for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a))
    if (a->ArmIndex == index) found = a;
  return found;
}

// Creates, reads and adds the arms. They end up in the junction's list here; their order and
// angles come from the arm table read straight afterwards.
void ReadArms(ReadStreamDetails *s, Junction *j) {
  int32_t count = 0;
  ReadLongFromStream(s, u"Arms", &count);
  // No writer stores more than the sixteen arms a junction can hold.
  if (Ok(s->Status) && (count < 0 || count > kJunctionMaxArms)) Fail(s);
  for (int32_t i = 0; i < count && Ok(s->Status); ++i) {
    JunctionArm *arm = nullptr;
    // A new arm belongs to this function until AddJunctionArm has accepted it. Until then
    // DeleteJunctionArm is what disposes of it.
    if (CreateJunctionArm(j, &arm, nullptr, nullptr) != 1 || !arm) continue;
    // A failed read or a refused arm leads to the same cleanup, so a half-read arm does not join
    // the junction. After a failed read the loop ends; after a mere refusal it goes on with the
    // next arm.
    ReadJunctionArmFromStream(s, u"Arm", j, arm);
    if (!Ok(s->Status) || AddJunctionArm(j, arm, 0, nullptr, nullptr, kAddJunctionArmFromStream) != 1)
      DeleteJunctionArm(&arm);
  }
}

// Looks at the first `arms` slots, cut to the size of the table, and stores the occupied ones. An
// empty slot is left out rather than marked, so with slots 0 and 2 of three filled the stored
// count is 2.
void WriteArmTable(WriteStreamDetails *s, Junction *j, int32_t arms) {
  const int32_t slots = std::clamp(arms, 0, kJunctionArmSlots);
  // The count has to be known before the entries, so the slots are walked twice under the same
  // test. The two tests must stay alike, or the count would not match what follows it.
  int32_t used = 0;
  for (int32_t i = 0; i < slots; ++i)
    if (j->ArmTable[i].Arm) ++used;
  WriteLongToStream(s, u"ArmsInArray", used);
  for (int32_t i = 0; i < slots && Ok(s->Status); ++i) {
    const JunctionArmSlot &slot = j->ArmTable[i];
    if (!slot.Arm) continue;
    WriteLongToStream(s, u"Index", slot.Index);
    WriteDoubleToStream(s, u"OrdinalAngle", slot.OrdinalAngle);
    WriteDoubleToStream(s, u"RotationAngle", slot.RotationAngle);
  }
}

// Fills the slots from 0 upwards and returns how many were read, which the caller uses as the
// range for the slip-lane conversion. The arms must already be in the list, since a slot stores an
// index and not the arm itself.
int32_t ReadArmTable(ReadStreamDetails *s, Junction *j) {
  int32_t stored = 0;
  ReadLongFromStream(s, u"ArmsInArray", &stored);
  const int32_t n = BoundedCount(stored, kJunctionArmSlots);
  for (int32_t i = 0; i < n && Ok(s->Status); ++i) {
    JunctionArmSlot &slot = j->ArmTable[i];
    ReadLongFromStream(s, u"Index", &slot.Index);
    ReadDoubleFromStream(s, u"OrdinalAngle", &slot.OrdinalAngle);
    ReadDoubleFromStream(s, u"RotationAngle", &slot.RotationAngle);
    // The link is made through ArmIndex. When no arm has the stored index, the slot keeps the
    // pointer it had.
    if (JunctionArm *arm = ArmWithIndex(j, slot.Index)) slot.Arm = arm;
  }
  return n;
}

// Stores the lines that have a path. The reader fills its array from the start, so lines held at
// places 0 and 3 come back at 0 and 1; which arms and lanes a line joins is told by its own
// fields, not by its place.
void WriteFastestLines(WriteStreamDetails *s, Junction *j) {
  int32_t used = 0;
  for (const JunctionFastestLine &line : j->FastestLine)
    if (line.Path.Vertexes() > 0) ++used;
  WriteLongToStream(s, u"Lines", used);
  for (const JunctionFastestLine &line : j->FastestLine)
    if (line.Path.Vertexes() > 0 && Ok(s->Status)) WriteFastestLineToStream(s, u"FastestLine", &line);
}

// The capped count keeps the loop inside the FastestLine array. An empty list leaves the
// junction's calculation state alone.
void ReadFastestLines(ReadStreamDetails *s, Junction *j) {
  int32_t stored = 0;
  ReadLongFromStream(s, u"Lines", &stored);
  const int32_t n = BoundedCount(stored, kJunctionFastestLines);
  // Tells later calculation code that the lines came with the data. The bit is set before the
  // lines are read, as soon as a positive count is known.
  if (Ok(s->Status) && n > 0) j->CalculationState |= kFastestLinesPresent;
  for (int32_t i = 0; i < n && Ok(s->Status); ++i) ReadFastestLineFromStream(s, u"FastestLine", &j->FastestLine[i]);
}

// The list has no fixed size, so the stored count is the length of the list and the loop follows
// the list's own order.
void WriteDesignVehicles(WriteStreamDetails *s, Junction *j) {
  WriteLongToStream(s, u"VehicleCount", CountLListElements(&j->DesignVehicles.Vehicles));
  for (auto *v = static_cast<JunctionDesignVehicle *>(j->DesignVehicles.Vehicles.Head); v && Ok(s->Status);
       v = NextRecord(v))
    WriteJunctionDesignVehicleToStream(s, v);
}

void ReadDesignVehicles(ReadStreamDetails *s, Junction *j) {
  int32_t count = 0;
  ReadLongFromStream(s, u"VehicleCount", &count);
  for (int32_t i = 0; i < count && Ok(s->Status); ++i) {
    auto *v = static_cast<JunctionDesignVehicle *>(
        ALLOCATE_RECORD(STRUCTID_JunctionDesignVehicle, int32_t(sizeof(JunctionDesignVehicle))));
    if (!v) continue;
    // The vehicle is given its owner and joins the junction's list before its fields are read.
    // From then on the list holds it, so nothing has to be released here when a later read fails.
    v->Header.Owner = j;
    AddToLList(v, &j->DesignVehicles.Vehicles);
    ReadJunctionDesignVehicleFromStream(s, v);
  }
}

// The flags go in front of the two grips and are part of the junction's crown record. They are not
// the per-grip flags that data below 180142 stored.
void WriteCrownGrips(WriteStreamDetails *s, Junction *j) {
  WriteLongToStream(s, u"Flags", int32_t(j->CrownLines.Flags));
  WriteCrownGripToStream(s, &j->CrownLines.Primary, true);
  WriteCrownGripToStream(s, &j->CrownLines.Secondary, true);
}

// The arm's crown grips across the arm (an offset) and along it (a fraction).
void WriteArmCrownGrips(WriteStreamDetails *s, const JunctionArm *arm) {
  for (const JunctionOffsetGrip &g : arm->OffsetGrips) {
    WriteDistanceToStream(s, u"Offset", g.Offset);
    WriteGripFields(s, g.Grip);
  }
  for (const JunctionFractionGrip &g : arm->FractionGrips) WriteCrownGripToStream(s, &g, true);
}
void ReadArmCrownGrips(ReadStreamDetails *s, JunctionArm *arm) {
  for (JunctionOffsetGrip &g : arm->OffsetGrips) {
    // The same dropped long that ReadCrownGripFromStream skips for fraction grips; the offset
    // grips are read by hand, so they need their own test.
    if (Version(s) < kCrownFlagsBefore) ReadLongFromStream(s, u"Flags", nullptr);
    ReadDistanceFromStream(s, u"Offset", &g.Offset);
    ReadGripFields(s, &g.Grip);
  }
  for (JunctionFractionGrip &g : arm->FractionGrips) ReadCrownGripFromStream(s, &g, true);
}

// ---- Arm conversions of older data ---------------------------------------------------------------------------

// Data from 160009 to 180134 stored taper lengths; their ratio to the curb offset read just before.
double TaperRatio(double length, double offset) { return offset > 0.0 ? length / offset : 10.0; }

// Three layouts: below 160009 nothing is stored and the values are made up from the junction; from
// there to 180134 taper lengths are stored; from 180135 the ratios themselves. The first case
// relies on the junction's curb offset, which the roundabout block reads before its arms.
void ReadCurbSettings(ReadStreamDetails *s, Junction *j, JunctionArm *arm) {
  const int64_t v = Version(s);
  if (v < kCurbSettingsFrom) {
    const double f = UnitFactor(j);
    // Both sides take the junction's single curb offset, the one curb value such data has. The
    // taper radii are left as the arm was created.
    arm->EntryCurbOffset = arm->ExitCurbOffset = j->CurbOffset;
    arm->EntryCurbTaperOffset = arm->ExitCurbTaperOffset = 5000000.0 * f;
    // The same fallback of 10 as in TaperRatio, guarding the division when the junction has no
    // curb offset.
    arm->EntryCurbTaperLengthRatio = arm->EntryCurbOffset > 0.0 ? 10000000.0 * f / arm->EntryCurbOffset : 10.0;
    arm->ExitCurbTaperLengthRatio = arm->ExitCurbOffset > 0.0 ? 10000000.0 * f / arm->ExitCurbOffset : 10.0;
    return;
  }
  // Reads one ratio in either layout. The offset is passed by value, so each call must come after
  // the read of the offset it uses; that is why the offsets are read first on both sides.
  auto ratio = [&](const char16_t *ratioKey, const char16_t *lengthKey, double *target, double offset) {
    if (v >= kTaperRatioFrom) {
      ReadDoubleFromStream(s, ratioKey, target);
      return;
    }
    double length = 0.0;
    if (Ok(ReadDistanceFromStream(s, lengthKey, &length))) *target = TaperRatio(length, offset);
  };
  ReadDistanceFromStream(s, u"EntryCurbOffset", &arm->EntryCurbOffset);
  ReadDistanceFromStream(s, u"EntryCurbTaperOffset", &arm->EntryCurbTaperOffset);
  ratio(u"EntryCurbTaperLengthRatio", u"EntryCurbTaperLength", &arm->EntryCurbTaperLengthRatio, arm->EntryCurbOffset);
  ReadDistanceFromStream(s, u"EntryCurbTaperOuterRadius", &arm->EntryCurbTaperOuterRadius);
  ReadDistanceFromStream(s, u"EntryCurbTaperInnerRadius", &arm->EntryCurbTaperInnerRadius);
  ReadDistanceFromStream(s, u"ExitCurbOffset", &arm->ExitCurbOffset);
  ReadDistanceFromStream(s, u"ExitCurbTaperOffset", &arm->ExitCurbTaperOffset);
  ratio(u"ExitCurbTaperLengthRatio", u"ExitCurbTaperLength", &arm->ExitCurbTaperLengthRatio, arm->ExitCurbOffset);
  ReadDistanceFromStream(s, u"ExitCurbTaperOuterRadius", &arm->ExitCurbTaperOuterRadius);
  ReadDistanceFromStream(s, u"ExitCurbTaperInnerRadius", &arm->ExitCurbTaperInnerRadius);
}

// Writes the newest layout, with ratios rather than lengths. The order has to follow
// ReadCurbSettings field by field, entry side first.
void WriteCurbSettings(WriteStreamDetails *s, const JunctionArm *arm) {
  WriteDistanceToStream(s, u"EntryCurbOffset", arm->EntryCurbOffset);
  WriteDistanceToStream(s, u"EntryCurbTaperOffset", arm->EntryCurbTaperOffset);
  WriteDoubleToStream(s, u"EntryCurbTaperLengthRatio", arm->EntryCurbTaperLengthRatio);
  WriteDistanceToStream(s, u"EntryCurbTaperOuterRadius", arm->EntryCurbTaperOuterRadius);
  WriteDistanceToStream(s, u"EntryCurbTaperInnerRadius", arm->EntryCurbTaperInnerRadius);
  WriteDistanceToStream(s, u"ExitCurbOffset", arm->ExitCurbOffset);
  WriteDistanceToStream(s, u"ExitCurbTaperOffset", arm->ExitCurbTaperOffset);
  WriteDoubleToStream(s, u"ExitCurbTaperLengthRatio", arm->ExitCurbTaperLengthRatio);
  WriteDistanceToStream(s, u"ExitCurbTaperOuterRadius", arm->ExitCurbTaperOuterRadius);
  WriteDistanceToStream(s, u"ExitCurbTaperInnerRadius", arm->ExitCurbTaperInnerRadius);
}

// Data older than 160012 stored no curb lines: the outer one follows the definition line, offset by the
// junction's curb offset towards the kerb.
void RebuildLegacyCurbLines(Junction *j, JunctionArm *arm) {
  JunctionArmCalculatedSide *sides[] = {&arm->CalculatedEntry, &arm->CalculatedExit};
  for (JunctionArmCalculatedSide *side : sides) {
    DropsPLineVertexList(&side->ShortInnerLine);
    DropsPLineVertexList(&side->OuterCurbLine);
  }
  // The sign of the offset depends on the side of the road and on entry or exit: in right-hand
  // traffic an offset of 500 is applied as +500 on the entry and -500 on the exit, and the other
  // way round in left-hand traffic.
  const double sense = j->HostData.DrivingConvention == kDriveLeftHand ? -1.0 : 1.0;
  for (int32_t i = 0; i < 2; ++i) {
    JunctionArmCalculatedSide *side = sides[i];
    // With a curb offset of 0 the curb line coincides with the definition line, so the vertices
    // are copied with their bulges and tags instead of running the offset routine.
    if (j->CurbOffset != 0.0) {
      const double offset = (i == 0 ? sense : -sense) * j->CurbOffset;
      // A partial offset is of no use as a kerb line.
      if (!CreateOffsetsPline(&side->OuterCurbLine, &side->OuterDefinitionLine, offset, true, false, false))
        DropsPLineVertexList(&side->OuterCurbLine);
      continue;
    }
    for (const sPLineVertex *v = side->OuterDefinitionLine.GetFirstVertex(); v; v = v->Next)
      side->OuterCurbLine.Add(&v->Point, v->Bulge, v->Tag1, v->Tag2, nullptr);
  }
}

// Settles the points of older arms by version and by the kArmDeviationBlend bit. Below 160020 a
// blend arm takes its blend point from the deviation point; below 160025 an arm without the bit
// has its deviation point moved. A blend arm of 160020 to 160024 meets neither test and stays as
// read.
void ApplyBlendAndDeviationRules(ReadStreamDetails *s, Junction *j, JunctionArm *arm) {
  const int64_t v = Version(s);
  const bool deviationBlend = (arm->Flags2 & kArmDeviationBlend) != 0;
  if (v < kBlendOffsetBefore && deviationBlend) {
    // Point and angle are copied together so that the blend keeps its direction, and the offset is
    // cleared because the blend point now lies on the deviation point itself.
    arm->BlendPoint = arm->DeviationPoint;
    arm->BlendPointAngle = arm->DeviationPointAngle;
    arm->DeviationPointOffset = 0.0;
  } else if (v < kDeviationMovedBefore && !deviationBlend) {
    MoveJunctionArmDeviationPoint(j, arm, &arm->DeviationPoint);
  }
}

// Two striping records of older data that nothing keeps.
void SkipOldExitStriping(ReadStreamDetails *s) {
  // One scratch record takes both stripings in turn. Its polylines own vertex lists, so they are
  // released after each read: assigning a fresh record over them, or deleting the record, would
  // lose them.
  auto *scratch = new JunctionArmStripes{};
  ReadArmStripingFromStream(s, u"ExitRumbleStrip", scratch);
  for (sPLine &line : scratch->StripeAlignment) DropsPLineVertexList(&line);
  *scratch = JunctionArmStripes{};
  ReadArmStripingFromStream(s, u"ExitSpeedStriping", scratch);
  for (sPLine &line : scratch->StripeAlignment) DropsPLineVertexList(&line);
  delete scratch;
}

}  // namespace

// ---- Record envelope ---------------------------------------------------------------------------------------

namespace {

// Once per drawing, after its first junction has been read under the full host: the junction kind's
// drawing-loaded operation (standards re-linked, visibility options resolved, the capacity link checked),
// then the drawing's mark.
void ReportDrawingLoaded(Junction *junction) {
  // Runs after a successful read. The mark is kept in the drawing's settings, so of several
  // junctions in one drawing the first to get here does the work. The mark is set after the
  // operation and also when no handler was found, so the search is not repeated for that drawing.
  DrawingSettings *settings = junction->HostData.Settings;
  if (!gGlobals || gGlobals->HostKind != kDrawingLoadedHostKind || !settings || settings->ArcadyLinkChecked) return;
  DwgExternalEntityFunctions *kind = FindExternalFuncFromID(STRUCTID_DwgEntityOstraneJunction);
  if (kind && kind->DrawingOpened) kind->DrawingOpened(settings, sCharPtr(settings->HostDrawingPath));
  settings->ArcadyLinkChecked = 1;
}

}  // namespace

// Stores the junction in a fixed order: host data, type, the roundabout block, sign posts,
// visibility, road markings, a zero and four check values. The reader depends on this order, and
// the check values at the end let it notice that the two went out of step.
int32_t WriteJunctionDetailsToStream(WriteStreamDetails *stream, const char16_t *, Junction *junction) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!junction) return Fail(stream);
  // Changes the live junction and not just the stored copy: the bit stays cleared after the write.
  junction->Flags &= ~kRoundaboutWriteClearedBit;
  WriteHostInterfaceDataToStream(stream, u"HostData", &junction->HostData);
  WriteLongToStream(stream, u"Type", junction->Type);
  if (junction->Type == JUNCTION_Roundabout) WriteRoundaboutToStream(stream, junction);
  WriteJunctionSignageListToStream(stream, junction);
  WriteJunctionVisibilityBlockToStream(stream, junction);
  WriteJunctionLinageListToStream(stream, junction);
  WriteLongToStream(stream, u"0", 0);
  const char16_t *keys[] = {u"Check[0]", u"Check[1]", u"Check[2]", u"Check[3]"};
  // Fixed values with no information about the junction. They are found at the right place only
  // when everything before them was read with the lengths it was written with.
  for (int32_t i = 0; i < 4; ++i) WriteLongToStream(stream, keys[i], kJunctionCheckLongs[i]);
  return stream->Status;
}

// Reads a stored junction over an existing one. The old contents are dropped first, so a failure
// leaves the junction partly filled; callers have to go by the returned status. The later blocks
// are called without status tests in between, because each returns at once when the stream has
// failed.
int32_t ReadJunctionDetailsFromStream(ReadStreamDetails *stream, const char16_t *, Junction *junction) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!junction) return Fail(stream);
  // Comes before anything in the junction is touched, so data of an unacceptable version leaves
  // its contents in place.
  if (!Ok(CheckDataVersion(stream, &junction->HostData))) return stream->Status;
  // Stays set while the blocks are read and is cleared on the single way out below. A return added
  // in between would leave the junction marked as being read.
  junction->Reading = 1;
  // The lists are appended to while reading, so records left over from before would end up mixed
  // with the stored ones.
  DropJunctionData(junction);
  const int64_t v = Version(stream);
  if (v < kHeaderFrom) ReadLegacyJunctionHeader(stream, &junction->HostData);
  else ReadHostInterfaceDataFromStream(stream, u"HostData)", &junction->HostData, RecordHeader(junction)->StructID);
  // Starts as the junction's own type, so a failed read does not look like a mismatch.
  int32_t type = junction->Type;
  ReadLongFromStream(stream, u"Type", &type);
  // The record was made for its kind: a stored type of the other kind cannot be held.
  if (Ok(stream->Status) && type != junction->Type) Fail(stream);
  if (type == JUNCTION_Roundabout) ReadRoundaboutFromStream(stream, junction);
  // The three blocks are tested separately because each came in at its own version: 92300, 92200
  // and 103000. Their order here is the order in the stream, not the order of the versions.
  if (v >= kSignPostsFrom) ReadJunctionSignageListFromStream(stream, junction);
  if (v >= kVisibilityFrom) {
    ReadJunctionVisibilityBlockFromStream(stream, junction);
    // Replaces the 0 that the block's reader leaves in the same member, so it has to follow that
    // call.
    junction->VisibilityOptionState = kVisibilityStateAfterRead;
  }
  if (v >= kRoadMarkingsFrom) ReadJunctionLinageListFromStream(stream, junction);
  // Must come after the roundabout block, whose surface reader assigns the flag word anew and
  // would wipe out the bit.
  if (v < kSurfaceMarkedBefore) junction->SurfaceConstruction.Flags |= kSurfaceFromOldDataBit;
  // The end marker is read under the key it is written with: only the JSON form keys it, and there a
  // different key could never be found.
  ReadLongFromStream(stream, u"0", nullptr);
  if (Ok(stream->Status)) {
    const char16_t *keys[] = {u"Check[0]", u"Check[1]", u"Check[2]", u"Check[3]"};
    int32_t check[4] = {};
    for (int32_t i = 0; i < 4; ++i) ReadLongFromStream(stream, keys[i], &check[i]);
    // The check needs four successful reads and four equal values. Validation runs after it, on
    // complete data; when validation reports a problem it is logged and the stream still counts as
    // read.
    if (Ok(stream->Status) && std::equal(check, check + 4, kJunctionCheckLongs)) {
      if (PostFilereadValidateJunction(junction) != 1)
        EventLog(__FILE__, __LINE__, u"Data validation failed", nullptr, nullptr, nullptr);
    } else {
      EventLog(__FILE__, __LINE__, u"Data is truncated", nullptr, nullptr, nullptr);
      Fail(stream);
    }
  }
  if (!Ok(stream->Status)) LogCorrupt();
  junction->Reading = 0;
  // Placed after Reading is cleared, so the drawing-loaded operation sees a finished junction, and
  // skipped when the read failed.
  if (Ok(stream->Status)) ReportDrawingLoaded(junction);
  return stream->Status;
}

// ---- Roundabout block --------------------------------------------------------------------------------------

int32_t WriteRoundaboutToStream(WriteStreamDetails *stream, Junction *junction) {
  // The order of the calls below is the stored form itself. Several different members are stored
  // under the key "Flags", so their place in the sequence is what tells them apart; a new field
  // needs a version constant and the same place in the reader.
  if (!Ok(stream->Status)) return stream->Status;
  JunctionRoundabout *r = Roundabout(junction);
  if (!r) return Fail(stream);
  WriteLongToStream(stream, u"Flags", int32_t(r->Flags));
  WriteLongToStream(stream, u"Flags2", int32_t(r->Flags2));
  WritePointToStream(stream, u"Location", &r->Location);
  WriteLongToStream(stream, u"StandardID", r->StandardID);
  // The upper four bits are kept back from the stream; the junction's own flags are not changed.
  WriteLongToStream(stream, u"ArcadyFlags", int32_t(r->ArcadyFlags & kArcadyStoredMask));
  WriteLongToStream(stream, u"BaseArmIndex", r->BaseArmIndex);
  WriteHUDDataToStream(stream, u"HUDData", &r->HUDData);
  WriteLongToStream(stream, u"Flags", int32_t(r->HUDData.Flags3));
  WriteDistanceToStream(stream, u"InnerRadius", r->InnerRadius);
  WriteDistanceToStream(stream, u"OuterRadius", r->OuterRadius);
  WriteFastestLineFixedDataToStream(stream, u"FastestLineFixedData", &r->FastestLineFixedData);
  WriteLongToStream(stream, u"ArcadyType", r->ArcadyType);
  WriteDistanceToStream(stream, u"CentreIslandDiameter", r->CentreIslandDiameter);
  WriteDistanceToStream(stream, u"ApronWidth", r->ApronWidth);
  WriteDistanceToStream(stream, u"CurbOffset", r->CurbOffset);
  WriteDistanceToStream(stream, u"InsideLaneOffset", r->InsideLaneOffset);
  WriteDistanceToStream(stream, u"VehiclePathClearance", r->VehiclePathClearance);
  WriteDistanceToStream(stream, u"SeparatorLineOffset", r->SeparatorLineOffset);
  WriteDistanceToStream(stream, u"EntryTurnRadius", r->EntryTurnRadius);
  WriteDistanceToStream(stream, u"ExitTurnRadius", r->ExitTurnRadius);
  WriteDistanceToStream(stream, u"Turn270Radius", r->Turn270Radius);
  WriteShortToStream(stream, u"Flags", r->VehiclePathFlags);
  WriteDistanceToStream(stream, u"Turn90Radius", r->Turn90Radius);
  WriteDistanceToStream(stream, u"Turn180Radius", r->Turn180Radius);
  // The number of pairs goes in front of them, so a reader with arrays of another size can cut the
  // loop to what it holds.
  WriteLongToStream(stream, u"Percentages", kJunctionWarningPercentages);
  for (int32_t i = 0; i < kJunctionWarningPercentages; ++i) {
    WriteDoubleToStream(stream, u"RadiusWarningPercentage", r->RadiusWarningPercentage[i]);
    WriteDoubleToStream(stream, u"SpeedWarningPercentage", r->SpeedWarningPercentage[i]);
  }
  WriteDesignVehicles(stream, r);
  WriteLongToStream(stream, u"CirculatoryLanes", r->CirculatoryLanes);
  // The whole array is stored, unused lanes included. The reader therefore reads the same fixed
  // number of widths whatever CirculatoryLanes says.
  for (double width : r->CirculatoryLaneWidths) WriteDistanceToStream(stream, u"CirculatoryLaneWidths", width);
  WriteVehiclePathSettingsToStream(stream, &r->VehiclePathSettings);
  // Used twice: as the count in front of the arms and as the number of slots WriteArmTable looks
  // at.
  const int32_t arms = CountLListElements(&r->JunctionArms);
  WriteLongToStream(stream, u"Arms", arms);
  for (auto *arm = static_cast<JunctionArm *>(r->JunctionArms.Head); arm && Ok(stream->Status); arm = NextRecord(arm))
    WriteJunctionArmToStream(stream, u"Arm", r, arm);
  // Follows the arms because the reader links each slot to an arm that is already in the list.
  WriteArmTable(stream, r, arms);
  WriteFastestLines(stream, r);
  WriteLinesToStream(stream, u"VehicleConflictPathList", &r->VehicleConflictPathList);
  WriteLinesToStream(stream, u"VehicleConflictTangentList", &r->VehicleConflictTangentList);
  WriteCrownGrips(stream, r);
  WriteJunctionSurfaceToStream(stream, r);
  return stream->Status;
}

// Mirrors WriteRoundaboutToStream, with a version test around each field that came or went, and
// converts old values as soon as everything a conversion needs has been read. It returns quietly
// for versions below 92300 once the last block they store is done.
int32_t ReadRoundaboutFromStream(ReadStreamDetails *stream, Junction *junction) {
  if (!Ok(stream->Status)) return stream->Status;
  JunctionRoundabout *r = Roundabout(junction);
  if (!r) return Fail(stream);
  const int64_t v = Version(stream);
  if (v < kLeadingTempBefore) ReadLongFromStream(stream, u"temp", nullptr);
  ReadLongFromStream(stream, u"Flags", reinterpret_cast<int32_t *>(&r->Flags));
  if (v >= kFlags2From) ReadLongFromStream(stream, u"Flags2", reinterpret_cast<int32_t *>(&r->Flags2));
  ReadPointFromStream(stream, u"Location", &r->Location);
  ReadLongFromStream(stream, u"StandardID", &r->StandardID);
  ReadLongFromStream(stream, u"ArcadyFlags", reinterpret_cast<int32_t *>(&r->ArcadyFlags));
  ReadLongFromStream(stream, u"BaseArmIndex", &r->BaseArmIndex);
  if (v >= kHUDDataFrom) {
    ReadHUDDataFromStream(stream, u"HUDData", &r->HUDData);
  } else if (v >= kZoomFrom) {
    double zoom = r->HUDData.Display.ZoomLevel;
    if (Ok(ReadDoubleFromStream(stream, u"zoom", &zoom))) r->HUDData.Display.ZoomLevel = std::clamp(zoom, 10.0, 500.0);
  }
  // ReadHUDDataFromStream clears this bit with its mask, so it is set afterwards.
  r->HUDData.Display.HudFlags |= kPositionReadBit;
  ReadLongFromStream(stream, u"Flags", reinterpret_cast<int32_t *>(&r->HUDData.Flags3));
  ReadDistanceFromStream(stream, u"InnerRadius", &r->InnerRadius);
  ReadDistanceFromStream(stream, u"OuterRadius", &r->OuterRadius);
  ReadFastestLineFixedDataFromStream(stream, &r->FastestLineFixedData);
  ReadLongFromStream(stream, u"ArcadyType", &r->ArcadyType);
  if (v < kIDBefore) ReadLongFromStream(stream, u"ID", nullptr);
  // Remains 0 for data from 160014 on, which both conversions below take to mean that no diameter
  // was stored.
  double inscribedDiameter = 0.0;
  if (v < kInscribedDiameterBefore) ReadDistanceFromStream(stream, u"InscribedDiameter", &inscribedDiameter);
  ReadDistanceFromStream(stream, u"CentreIslandDiameter", &r->CentreIslandDiameter);
  ReadDistanceFromStream(stream, u"ApronWidth", &r->ApronWidth);
  ReadDistanceFromStream(stream, u"CurbOffset", &r->CurbOffset);
  if (v >= kInsideLaneOffsetFrom) ReadDistanceFromStream(stream, u"InsideLaneOffset", &r->InsideLaneOffset);
  if (v >= kClearanceFrom) ReadDistanceFromStream(stream, u"VehiclePathClearance", &r->VehiclePathClearance);
  if (v >= kTurnRadiiFrom) {
    ReadDistanceFromStream(stream, u"SeparatorLineOffset", &r->SeparatorLineOffset);
    ReadDistanceFromStream(stream, u"EntryTurnRadius", &r->EntryTurnRadius);
    ReadDistanceFromStream(stream, u"ExitTurnRadius", &r->ExitTurnRadius);
    ReadDistanceFromStream(stream, u"Turn270Radius", &r->Turn270Radius);
    ReadShortFromStream(stream, u"Flags", &r->VehiclePathFlags);
  }
  if (v >= kHUDDataFrom) {
    ReadDistanceFromStream(stream, u"Turn90Radius", &r->Turn90Radius);
    ReadDistanceFromStream(stream, u"Turn180Radius", &r->Turn180Radius);
    int32_t stored = 0;
    ReadLongFromStream(stream, u"Percentages", &stored);
    const int32_t n = BoundedCount(stored, kJunctionWarningPercentages);
    for (int32_t i = 0; i < n && Ok(stream->Status); ++i) {
      ReadDoubleFromStream(stream, u"RadiusWarningPercentage", &r->RadiusWarningPercentage[i]);
      ReadDoubleFromStream(stream, u"SpeedWarningPercentage", &r->SpeedWarningPercentage[i]);
    }
  }
  // The vehicles came in with the turn radii at 89502, not with the percentages they follow, so
  // data of 89502 to 91999 has them directly after the path flags.
  if (v >= kTurnRadiiFrom) ReadDesignVehicles(stream, r);
  // A negative apron was measured inwards from the island's edge. An island of 20000 with an apron
  // of -2000 becomes an island of 16000 with an apron of 2000: the apron's outer edge stays at
  // radius 10000. This precedes the lane-width conversion, which adds the two up.
  if (r->ApronWidth < 0.0) {
    r->CentreIslandDiameter -= 2.0 * -r->ApronWidth;
    r->ApronWidth = -r->ApronWidth;
  }
  ReadLongFromStream(stream, u"CirculatoryLanes", &r->CirculatoryLanes);
  for (double &width : r->CirculatoryLaneWidths) ReadDistanceFromStream(stream, u"CirculatoryLaneWidths", &width);
  // Placed after the widths, the island, the apron and the inner offset, since the conversion
  // compares their sum with the stored diameter.
  if (v < kInscribedDiameterBefore && Ok(stream->Status)) ConvertLegacyLaneWidths(r, inscribedDiameter);
  ReadVehiclePathSettingsFromStream(stream, &r->VehiclePathSettings);
  // The arms use values of the junction that are already read at this point: the curb offset, the
  // capacity flags and the driving convention.
  ReadArms(stream, r);
  const int32_t slots = ReadArmTable(stream, r);
  // Needs both the arms and their slots, and works for the number of slots just read.
  if (v < kDistanceFromRoundelFrom) ConvertLegacySlipLaneDistances(r, slots);
  if (v >= kLinesFrom) ReadFastestLines(stream, r);
  if (v >= kConflictListsFrom) {
    ReadLinesFromStream(stream, u"VehicleConflictPathList", &r->VehicleConflictPathList, STRUCTID_DwgEntityPLine);
    ReadLinesFromStream(stream, u"VehicleConflictTangentList", &r->VehicleConflictTangentList,
                        STRUCTID_DwgEntityPLine);
  }
  // Such data ends here: it has neither crown grips nor a surface block. The envelope goes on with
  // the blocks its version has.
  if (v < kCrownFrom) return stream->Status;
  ReadLongFromStream(stream, u"Flags", reinterpret_cast<int32_t *>(&r->CrownLines.Flags));
  ReadCrownGripFromStream(stream, &r->CrownLines.Primary, true);
  ReadCrownGripFromStream(stream, &r->CrownLines.Secondary, true);
  // Waits for both grips, because the conversion works on the primary and the secondary crown
  // together. The lane widths it uses have been corrected further up.
  ConvertLegacyCrownFractions(stream, r, inscribedDiameter);
  ReadJunctionSurfaceFromStream(stream, r);
  return stream->Status;
}

// ---- Display and path records ------------------------------------------------------------------------------

int32_t WriteGripPointToStream(WriteStreamDetails *stream, const char16_t *, const JunctionGrip *grip) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!grip) return Fail(stream);
  WriteGripFields(stream, *grip);
  return stream->Status;
}

int32_t ReadGripPointFromStream(ReadStreamDetails *stream, const char16_t *, JunctionGrip *grip) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!grip) return Fail(stream);
  ReadGripFields(stream, grip);
  return stream->Status;
}

// Stores one anchor, the first of the table, and the zoom grip. The HUD's third flag word, Flags3,
// is not written here; the roundabout block writes it straight after this record.
int32_t WriteHUDDataToStream(WriteStreamDetails *stream, const char16_t *, const JunctionHUDData *data) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!data) return Fail(stream);
  const cHeadUpDisplay &p = data->Display;
  WriteLongToStream(stream, u"Flags", int32_t(data->Flags));
  WriteLongToStream(stream, u"Flags2", int32_t(data->Flags2));
  WriteDoubleToStream(stream, u"ZoomLevel", p.ZoomLevel);
  WriteDoubleToStream(stream, u"Rotation", p.Rotation);
  WritePointToStream(stream, u"Location", &p.Location);
  WriteGripFields(stream, p.Anchors[0]);
  WriteGripFields(stream, p.ZoomGripPoint);
  WriteLongToStream(stream, u"HudFlags", int32_t(p.HudFlags));
  return stream->Status;
}

// Fields added later are left at their present values when the data is older. The display's flags
// end up masked on every successful pass, including the versions that store none.
int32_t ReadHUDDataFromStream(ReadStreamDetails *stream, const char16_t *, JunctionHUDData *data) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!data) return Fail(stream);
  const int64_t v = Version(stream);
  cHeadUpDisplay &p = data->Display;
  // The old default applies only if the flags were really read: stored flags of 0 below 160015
  // become 0x4, while 0x10 stays 0x10.
  if (Ok(ReadLongFromStream(stream, u"Flags", reinterpret_cast<int32_t *>(&data->Flags))) && v < kHUDFlagsKeptFrom &&
      !(data->Flags & kHUDRotatedBit))
    data->Flags |= kHUDOldDefaultBit;
  if (v >= kFlags2From) ReadLongFromStream(stream, u"Flags2", reinterpret_cast<int32_t *>(&data->Flags2));
  ReadDoubleFromStream(stream, u"ZoomLevel", &p.ZoomLevel);
  if (v >= kHUDRotationFrom) ReadDoubleFromStream(stream, u"Rotation", &p.Rotation);
  ReadPointFromStream(stream, u"Location", &p.Location);
  ReadGripFields(stream, &p.Anchors[0]);
  ReadGripFields(stream, &p.ZoomGripPoint);
  if (v >= kHUDPositionFlagsFrom) ReadLongFromStream(stream, u"HudFlags", reinterpret_cast<int32_t *>(&p.HudFlags));
  p.HudFlags &= kPositionKeptBits;
  return stream->Status;
}

int32_t WriteFastestLineFixedDataToStream(WriteStreamDetails *stream, const char16_t *,
                                          const JunctionFastestLineFixedData *data) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!data) return Fail(stream);
  return WriteRows(stream, data, kFixedDataRows);
}

int32_t ReadFastestLineFixedDataFromStream(ReadStreamDetails *stream, JunctionFastestLineFixedData *data) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!data) return Fail(stream);
  return ReadRows(stream, data, kFixedDataRows);
}

int32_t WriteJunctionDesignVehicleToStream(WriteStreamDetails *stream, const JunctionDesignVehicle *vehicle) {
  // A null vehicle is passed over without failing the stream, unlike the settings records, where
  // null is an error.
  if (!Ok(stream->Status) || !vehicle) return stream->Status;
  return WriteRows(stream, vehicle, kDesignVehicleRows);
}

int32_t ReadJunctionDesignVehicleFromStream(ReadStreamDetails *stream, JunctionDesignVehicle *vehicle) {
  if (!Ok(stream->Status) || !vehicle) return stream->Status;
  ReadRows(stream, vehicle, kDesignVehicleRows);
  // Done only for versions that store the flags; below 92500 the flags are whatever the vehicle
  // was created with.
  if (Version(stream) >= kDesignVehicleFlagsFrom) vehicle->Flags &= ~kDesignVehicleDroppedBit;
  return stream->Status;
}

int32_t WriteVehiclePathSettingsToStream(WriteStreamDetails *stream, const JunctionVehiclePathSettings *settings) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!settings) return Fail(stream);
  return WriteRows(stream, settings, kVehiclePathRows);
}

int32_t ReadVehiclePathSettingsFromStream(ReadStreamDetails *stream, JunctionVehiclePathSettings *settings) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!settings) return Fail(stream);
  return ReadRows(stream, settings, kVehiclePathRows);
}

int32_t WriteFastestLineToStream(WriteStreamDetails *stream, const char16_t *, const JunctionFastestLine *line) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!line) return Fail(stream);
  return WriteRows(stream, line, kFastestLineRows);
}

int32_t ReadFastestLineFromStream(ReadStreamDetails *stream, const char16_t *, JunctionFastestLine *line) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!line) return Fail(stream);
  return ReadRows(stream, line, kFastestLineRows);
}

// ---- Arm record ------------------------------------------------------------------------------------------------

int32_t ReadCrownGripFromStream(ReadStreamDetails *stream, JunctionFractionGrip *grip, bool fraction) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!grip) return Fail(stream);
  if (Version(stream) < kCrownFlagsBefore) ReadLongFromStream(stream, u"Flags", nullptr);
  if (fraction) ReadDoubleFromStream(stream, u"Fraction", &grip->Fraction);
  else ReadDistanceFromStream(stream, u"Offset", &grip->Fraction);
  ReadGripFields(stream, &grip->Grip);
  return stream->Status;
}

int32_t WriteCrownGripToStream(WriteStreamDetails *stream, const JunctionFractionGrip *grip, bool fraction) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!grip) return Fail(stream);
  if (fraction) WriteDoubleToStream(stream, u"Fraction", grip->Fraction);
  else WriteDistanceToStream(stream, u"Offset", grip->Fraction);
  WriteGripFields(stream, grip->Grip);
  return stream->Status;
}

// Stores the arm from its identity to its elevations. The tables cover the flat stretches, and the
// calls between them write what is nested or derived. The order is repeated in
// ReadJunctionArmFromStream, and a change must be made in both.
int32_t WriteJunctionArmToStream(WriteStreamDetails *stream, const char16_t *, Junction *junction, JunctionArm *arm) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!junction || !arm) return Fail(stream);
  WriteRows(stream, arm, kArmIdentityRows);
  WriteRows(stream, arm, kArmOptionRows);
  // Lane counts are taken from the arm's methods and not from a member, and the reader hands them
  // back through the matching setters.
  WriteLongToStream(stream, u"RoadApproachLanes", arm->TotalApproachLanes());
  WriteDistanceToStream(stream, u"RoadApproachLaneWidth", arm->RoadApproachLaneWidth);
  WriteLongToStream(stream, u"EntryLanes", arm->EntryLanesValue());
  WriteDistanceToStream(stream, u"EntryLaneWidth", arm->EntryLaneWidth);
  WriteRows(stream, arm, kArmEntryRows);
  WriteArmCrossingToStream(stream, u"EntryCrossing", &arm->EntryCrossing);
  WriteArmStripingToStream(stream, u"EntryRumbleStrip", &arm->EntryRumbleStrip);
  WriteArmStripingToStream(stream, u"EntrySpeedStriping", &arm->EntrySpeedStriping);
  WriteLongToStream(stream, u"RoadExitLanes", arm->TotalDepartLanes());
  WriteDistanceToStream(stream, u"RoadExitLaneWidth", arm->RoadExitLaneWidth);
  WriteLongToStream(stream, u"ExitLanes", arm->ExitLanesValue());
  WriteDistanceToStream(stream, u"ExitLaneWidth", arm->ExitLaneWidth);
  WriteRows(stream, arm, kArmExitRows);
  WriteCurbSettings(stream, arm);
  WriteArmCrossingToStream(stream, u"ExitCrossing", &arm->ExitCrossing);
  WriteLaneTurnArrowsToStream(stream, u"LaneTurnArrows", &arm->LaneTurnArrows);
  WriteSlipLaneToStream(stream, u"ArmSlipLane", &arm->ArmSlipLane);
  WriteRows(stream, arm, kArmGeometryRows);
  WriteRows(stream, arm, kArmDeflectionRows);
  WriteYieldLineToStream(stream, &arm->YieldLine);
  WriteSplitterIslandToStream(stream, &arm->SplitterIsland);
  WriteRows(stream, arm, kArmAlignmentRows);
  WriteArmIntersectToStream(stream, u"EntryIntersect", &arm->EntryIntersect);
  WriteArmIntersectToStream(stream, u"ExitIntersect", &arm->ExitIntersect);
  WriteCalculatedEntryExitToStream(stream, u"CalculatedEntry", &arm->CalculatedEntry);
  WriteCalculatedEntryExitToStream(stream, u"CalculatedExit", &arm->CalculatedExit);
  WriteArmHUDValuesToStream(stream, u"HUDValues", &arm->HUDValues, &arm->HUD);
  WriteLongToStream(stream, u"ConflictMethod", arm->ConflictMethod);
  WriteLongToStream(stream, u"ConflictMethodAuto", arm->ConflictMethodAuto);
  WriteLongToStream(stream, u"ConflictMethodUsed", arm->ConflictMethodUsed);
  WriteArmCrownGrips(stream, arm);
  WriteRows(stream, arm, kArmElevationRows);
  return stream->Status;
}

// Reads one arm and brings older data up to the present form on the way. Fields, conversions and
// defaults alternate because many conversions must act on values just read, before later ones
// depend on them. The arm does not belong to the junction yet; the caller adds or deletes it
// according to the status.
int32_t ReadJunctionArmFromStream(ReadStreamDetails *stream, const char16_t *, Junction *junction, JunctionArm *arm) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!junction || !arm) return Fail(stream);
  const int64_t v = Version(stream);
  ReadRows(stream, arm, kArmIdentityRows);
  ConvertLegacyLineBreaks(stream, &arm->Description);
  ConvertLegacyLineBreaks(stream, &arm->Notes);
  ReadRows(stream, arm, kArmOptionRows);
  // Below 160027 the slip-lane option was bit 9 of Flags2. It is carried over to bit 5 of Flags in
  // both directions: set when the old bit is set and cleared otherwise, whatever the stored bit 5
  // was.
  if (v < kOptionBitsBefore) {
    if (arm->Flags2 & kArmOldSlipLaneOption) arm->Flags |= kArmSlipLaneOption;
    else arm->Flags &= ~kArmSlipLaneOption;
  }
  // One variable serves the four counts in turn. Each setter is called only after a successful
  // read, so a count left from the previous read does not reach the wrong setter.
  int32_t lanes = 0;
  if (Ok(ReadLongFromStream(stream, u"RoadApproachLanes", &lanes))) arm->SetApproachLanesValue(lanes);
  ReadDistanceFromStream(stream, u"RoadApproachLaneWidth", &arm->RoadApproachLaneWidth);
  if (Ok(ReadLongFromStream(stream, u"EntryLanes", &lanes))) arm->SetEntryLanesValue(lanes);
  ReadDistanceFromStream(stream, u"EntryLaneWidth", &arm->EntryLaneWidth);
  ReadRows(stream, arm, kArmEntryRows);
  ReadArmCrossingFromStream(stream, u"EntryCrossing", &arm->EntryCrossing);
  ReadArmStripingFromStream(stream, u"EntryRumbleStrip", &arm->EntryRumbleStrip);
  ReadArmStripingFromStream(stream, u"EntrySpeedStriping", &arm->EntrySpeedStriping);
  if (Ok(ReadLongFromStream(stream, u"RoadExitLanes", &lanes))) arm->SetDepartLanesValue(lanes);
  ReadDistanceFromStream(stream, u"RoadExitLaneWidth", &arm->RoadExitLaneWidth);
  if (Ok(ReadLongFromStream(stream, u"ExitLanes", &lanes))) arm->SetExitLanesValue(lanes);
  ReadDistanceFromStream(stream, u"ExitLaneWidth", &arm->ExitLaneWidth);
  ReadRows(stream, arm, kArmExitRows);
  ReadCurbSettings(stream, junction, arm);
  ReadArmCrossingFromStream(stream, u"ExitCrossing", &arm->ExitCrossing);
  // These records lie between the exit crossing and the turn arrows in data below 160007, so they
  // have to be consumed at exactly this point.
  if (v < kExitStripingBefore) SkipOldExitStriping(stream);
  if (v >= kTurnArrowsFrom) {
    ReadLaneTurnArrowsFromStream(stream, u"LaneTurnArrows", &arm->LaneTurnArrows);
  } else {
    // Data below 160003 has no arrows: defaults are made for the arm's entry lanes, with 1000
    // scaled to drawing units, and then the arrow kinds are set to one value for the whole array,
    // replacing those the defaults chose.
    SetDefaultJunctionArmLaneTurnArrows(&arm->LaneTurnArrows, arm->TotalEntryLanes(false), 1000.0 * UnitFactor(junction));
    std::fill(std::begin(arm->LaneTurnArrows.ArrowType), std::end(arm->LaneTurnArrows.ArrowType), kOldArrowKind);
  }
  if (v >= kSlipLaneFrom) ReadSlipLaneFromStream(stream, u"ArmSlipLane", &arm->ArmSlipLane);
  else ClearSlipLane(&arm->ArmSlipLane);
  ReadRows(stream, arm, kArmGeometryRows);
  // Kept outside the test because the conversion has to wait until the deflection rows have been
  // read; otherwise a deflection stored at 160000 or 160001 would overwrite its result.
  double targetAngle = 0.0, targetLength = 0.0;
  if (v < kTargetPointBefore) {
    ReadDoubleFromStream(stream, u"TargetPointAngle", &targetAngle);
    ReadDistanceFromStream(stream, u"TargetPointLength", &targetLength);
  }
  ReadRows(stream, arm, kArmDeflectionRows);
  if (v < kTargetPointBefore && !(arm->Flags2 & kArmDeviationBlend)) {
    double deflection = 0.0;
    // The sign follows the side of the road: a converted value of 200 is kept as 200 in right-hand
    // traffic and becomes -200 otherwise. When the conversion fails, the deflection read or preset
    // stays.
    if (ConvertArmTargetPointToDeflection(junction, arm, targetAngle, targetLength, &deflection))
      arm->Deflection = junction->HostData.DrivingConvention == kDriveRightHand ? deflection : -deflection;
  }
  if (v >= kYieldLineFrom) ReadYieldLineFromStream(stream, &arm->YieldLine);
  ReadSplitterIslandFromStream(stream, &arm->SplitterIsland, junction);
  // A pointer to the junction's own settings, not a copy: the arm does not own them and must not
  // outlive the junction with it.
  arm->VehiclePathSettings = &junction->VehiclePathSettings;
  ReadRows(stream, arm, kArmAlignmentRows);
  // Directly after the alignment rows, which hold the blend and deviation points; the Flags2 bit
  // it tests came with the option rows.
  ApplyBlendAndDeviationRules(stream, junction, arm);
  // These calculation bits are not taken over from the data. They are cleared after the alignment
  // rows, because CalculationFlags is read there.
  arm->CalculationFlags &= ~kArmClearedCalculationBits;
  ReadArmIntersectFromStream(stream, u"EntryIntersect", &arm->EntryIntersect);
  ReadArmIntersectFromStream(stream, u"ExitIntersect", &arm->ExitIntersect);
  ReadCalculatedEntryExitFromStream(stream, u"CalculatedEntry", &arm->CalculatedEntry);
  ReadCalculatedEntryExitFromStream(stream, u"CalculatedExit", &arm->CalculatedExit);
  // Waits for both calculated sides, since the curb lines are built from their outer definition
  // lines.
  if (v < kCurbLinesFrom) RebuildLegacyCurbLines(junction, arm);
  const JunctionRoundabout *r = Roundabout(junction);
  // Below 89501 the HUD values are in the stream only for a roundabout whose capacity link bit was
  // set. That flag word was read at the start of the roundabout block, before the arms, so it can
  // decide here; a wrong answer would put the rest of the arm out of step.
  if (v >= kArmHUDValuesFrom || (r && (r->ArcadyFlags & kArcadyLinkBit)))
    ReadArmHUDValuesFromStream(stream, u"HUDValues", &arm->HUDValues, &arm->HUD);
  if (v >= kConflictMethodFrom) {
    ReadLongFromStream(stream, u"ConflictMethod", &arm->ConflictMethod);
    ReadLongFromStream(stream, u"ConflictMethodAuto", &arm->ConflictMethodAuto);
    ReadLongFromStream(stream, u"ConflictMethodUsed", &arm->ConflictMethodUsed);
  } else {
    // Defaults for data below 92000: method and automatic method 1, and none in use.
    arm->ConflictMethod = 1;
    arm->ConflictMethodAuto = 1;
    arm->ConflictMethodUsed = 0;
  }
  if (v >= kCrownFrom) ReadArmCrownGrips(stream, arm);
  ReadRows(stream, arm, kArmElevationRows);
  // Last, because reading the HUD values assigns the flags afresh and would remove the bit.
  arm->HUD.HudFlags |= kPositionReadBit;
  return stream->Status;
}

// ---- Entry and exit geometry ---------------------------------------------------------------------------------

int32_t WriteArmIntersectToStream(WriteStreamDetails *stream, const char16_t *, const JunctionArmIntersect *record) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!record) return Fail(stream);
  WriteRows(stream, record, kIntersectHeadRows);
  WriteDoubleToStream(stream, u"CentreLineTangent", record->CentreLineTangent);
  WriteEntryFlareGeometryToStream(stream, &record->Flare);
  WriteRows(stream, record, kIntersectTailRows);
  WriteGripFields(stream, record->AdditionalLaneGrip);
  WriteGripFields(stream, record->TaperLaneGrip);
  return stream->Status;
}

int32_t ReadArmIntersectFromStream(ReadStreamDetails *stream, const char16_t *, JunctionArmIntersect *record) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!record) return Fail(stream);
  ReadRows(stream, record, kIntersectHeadRows);
  // The newer layout has the tangent first and then the whole flare. The older one has two flare
  // values, then the tangent, then the entry angle, and no radius or arc points, which keep their
  // present values.
  if (Version(stream) >= kFlareGeometryFrom) {
    ReadDoubleFromStream(stream, u"CentreLineTangent", &record->CentreLineTangent);
    ReadEntryFlareGeometryFromStream(stream, &record->Flare);
  } else {
    ReadRows(stream, record, kIntersectOldFlareRows);
  }
  ReadRows(stream, record, kIntersectTailRows);
  ReadGripFields(stream, &record->AdditionalLaneGrip);
  ReadGripFields(stream, &record->TaperLaneGrip);
  return stream->Status;
}

int32_t WriteEntryFlareGeometryToStream(WriteStreamDetails *stream, const JunctionArmFlare *flare) {
  if (!Ok(stream->Status) || !flare) return stream->Status;
  return WriteRows(stream, flare, kFlareRows);
}

int32_t ReadEntryFlareGeometryFromStream(ReadStreamDetails *stream, JunctionArmFlare *flare) {
  if (!Ok(stream->Status) || !flare) return stream->Status;
  return ReadRows(stream, flare, kFlareRows);
}

// The lane arrays have a fixed size and are stored whole, without a count, so changing the size of
// either array would change the stored form.
int32_t WriteCalculatedEntryExitToStream(WriteStreamDetails *stream, const char16_t *,
                                         const JunctionArmCalculatedSide *record) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!record) return Fail(stream);
  WriteRows(stream, record, kCalculatedHeadRows);
  for (const JunctionArmLane &lane : record->Lane) WriteArmLaneToStream(stream, u"Lane", &lane);
  for (const JunctionArmLane &lane : record->SlipLaneLane) WriteArmLaneToStream(stream, u"SlipLaneLane", &lane);
  return WriteRows(stream, record, kCalculatedTailRows);
}

int32_t ReadCalculatedEntryExitFromStream(ReadStreamDetails *stream, const char16_t *,
                                          JunctionArmCalculatedSide *record) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!record) return Fail(stream);
  ReadRows(stream, record, kCalculatedHeadRows);
  for (JunctionArmLane &lane : record->Lane) ReadArmLaneFromStream(stream, u"Lane", &lane);
  // Data below 180139 has no lane records for the slip lane and goes from the normal lanes
  // straight to the yield line's values.
  if (Version(stream) >= kSlipLaneLanesFrom)
    for (JunctionArmLane &lane : record->SlipLaneLane) ReadArmLaneFromStream(stream, u"SlipLaneLane", &lane);
  return ReadRows(stream, record, kCalculatedTailRows);
}

int32_t WriteArmLaneToStream(WriteStreamDetails *stream, const char16_t *, const JunctionArmLane *lane) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!lane) return Fail(stream);
  return WriteRows(stream, lane, kLaneRows);
}

int32_t ReadArmLaneFromStream(ReadStreamDetails *stream, const char16_t *, JunctionArmLane *lane) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!lane) return Fail(stream);
  return ReadRows(stream, lane, kLaneRows);
}

// ---- Marking and display records ----------------------------------------------------------------------------

int32_t WriteArmCrossingToStream(WriteStreamDetails *stream, const char16_t *, const JunctionArmCrossing *crossing) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!crossing) return Fail(stream);
  return WriteRows(stream, crossing, kCrossingRows);
}

int32_t ReadArmCrossingFromStream(ReadStreamDetails *stream, const char16_t *, JunctionArmCrossing *crossing) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!crossing) return Fail(stream);
  return ReadRows(stream, crossing, kCrossingRows);
}

int32_t WriteArmStripingToStream(WriteStreamDetails *stream, const char16_t *, const JunctionArmStripes *striping) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!striping) return Fail(stream);
  WriteRows(stream, striping, kStripingHeadRows);
  int32_t n = 0;
  while (n < kJunctionStripes && striping->StripeAlignment[n].Vertexes() > 0) ++n;
  WriteLongToStream(stream, u"Stripes", n);
  for (int32_t i = 0; i < n && Ok(stream->Status); ++i)
    WritesPLineToStream(stream, u"StripeAlignment", &striping->StripeAlignment[i], false);
  WriteLongToStream(stream, u"StripeDisabledMap0", int32_t(striping->StripeDisabledMap0));
  WriteLongToStream(stream, u"StripeDisabledMap1", int32_t(striping->StripeDisabledMap1));
  return stream->Status;
}

// Reads the fixed fields, then the counted polylines, the two maps and, in old data, five grip
// points. It also serves as the way to skip the old exit stripings, with a scratch record as
// target.
int32_t ReadArmStripingFromStream(ReadStreamDetails *stream, const char16_t *, JunctionArmStripes *striping) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!striping) return Fail(stream);
  const int64_t v = Version(stream);
  ReadRows(stream, striping, kStripingHeadRows);
  // Below 160007 the length is worked out from the two offsets just read: an outer offset of 9000
  // and an inner one of 3000 give 6000. It replaces the length that was read.
  if (v < kExitStripingBefore) striping->Length = striping->OuterOffset - striping->InnerOffset;
  int32_t n = 0;
  ReadLongFromStream(stream, u"Stripes", &n);
  // Every stored polyline is read so the stream stays in step; a record keeps the first 64.
  for (int32_t i = 0; i < n && Ok(stream->Status); ++i) {
    // Past the end of the array the target is null and the line is read without being kept. For a
    // kept line the old vertices are released before the new ones are read in.
    sPLine *target = i < kJunctionStripes ? &striping->StripeAlignment[i] : nullptr;
    if (target) DropsPLineVertexList(target);
    ReadsPLineFromStream(stream, u"StripeAlignment", target);
  }
  ReadLongFromStream(stream, u"StripeDisabledMap0", reinterpret_cast<int32_t *>(&striping->StripeDisabledMap0));
  ReadLongFromStream(stream, u"StripeDisabledMap1", reinterpret_cast<int32_t *>(&striping->StripeDisabledMap1));
  if (v < kStripeGripsBefore)
    for (int32_t i = 0; i < 5; ++i) ReadPointFromStream(stream, u"StripeGripPoints", nullptr);
  return stream->Status;
}

// The key of lane i's arrow kind, "FiveLaneArrowType%-d".
const char16_t *ArrowKey(int32_t i) {
  // The keys are fixed strings, one for each lane of the array. The index is not checked; both
  // callers loop up to kJunctionTurnArrowLanes.
  static const char16_t *const keys[kJunctionTurnArrowLanes] = {u"FiveLaneArrowType0", u"FiveLaneArrowType1",
                                                                u"FiveLaneArrowType2", u"FiveLaneArrowType3",
                                                                u"FiveLaneArrowType4"};
  return keys[i];
}

int32_t WriteLaneTurnArrowsToStream(WriteStreamDetails *stream, const char16_t *,
                                    const JunctionArmLaneTurnArrows *arrows) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!arrows) return Fail(stream);
  WriteRows(stream, arrows, kTurnArrowRows);
  for (int32_t i = 0; i < kJunctionTurnArrowLanes; ++i) WriteCharToStream(stream, ArrowKey(i), arrows->ArrowType[i]);
  return stream->Status;
}

int32_t ReadLaneTurnArrowsFromStream(ReadStreamDetails *stream, const char16_t *, JunctionArmLaneTurnArrows *arrows) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!arrows) return Fail(stream);
  ReadRows(stream, arrows, kTurnArrowRows);
  // Below 160018 one distance served both sides of the crossing, so the distance before it is used
  // after it as well. This has to follow the row table, which reads that distance.
  if (Version(stream) < kAfterCrossWalkFrom) arrows->DistanceAfterCrossWalk = arrows->DistanceBeforeCrossWalk;
  for (int32_t i = 0; i < kJunctionTurnArrowLanes; ++i) ReadCharFromStream(stream, ArrowKey(i), &arrows->ArrowType[i]);
  return stream->Status;
}

int32_t WriteYieldLineToStream(WriteStreamDetails *stream, const JunctionArmYieldLine *yield) {
  if (!Ok(stream->Status) || !yield) return stream->Status;
  return WriteRows(stream, yield, kYieldLineRows);
}

int32_t ReadYieldLineFromStream(ReadStreamDetails *stream, JunctionArmYieldLine *yield) {
  if (!Ok(stream->Status) || !yield) return stream->Status;
  return ReadRows(stream, yield, kYieldLineRows);
}

// Tests the stream pointer itself, which most functions here do not, and returns STREAM_Error for
// null. A null cell is skipped without changing the status.
int32_t WriteHUDCellToStream(WriteStreamDetails *stream, const char16_t *, const JunctionHUDValue *cell) {
  if (!stream) return STREAM_Error;
  if (!Ok(stream->Status) || !cell) return stream->Status;
  WriteLongToStream(stream, u"Flags", int32_t(cell->Flags));
  WriteLongToStream(stream, u"ValueType", cell->ValueType);
  WriteDoubleToStream(stream, u"Value", cell->Value);
  WriteLongToStream(stream, u"Colour", cell->Colour);
  WriteDoubleToStream(stream, u"PercentFill", cell->PercentFill);
  // Copies all units but the last into a zeroed buffer, so the text passed on is terminated even
  // when the cell's own array is full.
  char16_t text[kHUDCellTextUnits] = {};
  std::copy(cell->DisplayText, cell->DisplayText + kHUDCellTextUnits - 1, text);
  WriteStringToStream(stream, u"DisplayText", text);
  return stream->Status;
}

int32_t ReadHUDCellFromStream(ReadStreamDetails *stream, const char16_t *, JunctionHUDValue *cell) {
  if (!stream) return STREAM_Error;
  if (!Ok(stream->Status) || !cell) return stream->Status;
  const int64_t v = Version(stream);
  if (v >= kCellFlagsFrom) ReadLongFromStream(stream, u"Flags", reinterpret_cast<int32_t *>(&cell->Flags));
  ReadLongFromStream(stream, u"ValueType", &cell->ValueType);
  ReadDoubleFromStream(stream, u"Value", &cell->Value);
  ReadLongFromStream(stream, u"Colour", &cell->Colour);
  // Where newer data starts a cell with its flags, older data has a single long after the colour.
  // It is turned into one flag bit, and the other flags stay as they are.
  if (v < kCellFlagsFrom) {
    int32_t old = 0;
    if (Ok(ReadLongFromStream(stream, u"temp", &old))) {
      if (old != 0) cell->Flags |= kCellOldBit;
      else cell->Flags &= ~kCellOldBit;
    }
  }
  ReadDoubleFromStream(stream, u"PercentFill", &cell->PercentFill);
  // The array is emptied first, so a shorter text or a failed read leaves nothing of the previous
  // text behind.
  std::fill(std::begin(cell->DisplayText), std::end(cell->DisplayText), u'\0');
  ReadStringFromStream(stream, u"DisplayText", cell->DisplayText, kHUDCellTextUnits);
  return stream->Status;
}

int32_t WritePathRadiusToStream(WriteStreamDetails *stream, const char16_t *, const JunctionPathRadius *radius) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!radius) return Fail(stream);
  return WriteRows(stream, radius, kPathRadiusRows);
}

int32_t ReadPathRadiusFromStream(ReadStreamDetails *stream, const char16_t *, JunctionPathRadius *radius) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!radius) return Fail(stream);
  return ReadRows(stream, radius, kPathRadiusRows);
}

// Stores values from two records in one sequence: the display position and the arm's calculated
// figures. The position is split, with angles and zoom at the front and x and y further back, a
// result of the versions in which they were added.
int32_t WriteArmHUDValuesToStream(WriteStreamDetails *stream, const char16_t *, const JunctionArmHUDValues *values,
                                  const cHeadUpDisplay *position) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!values || !position) return Fail(stream);
  // The flags are masked here and again on reading, so the read mark and other passing states do
  // not get into the data.
  WriteLongToStream(stream, u"Flags", int32_t(position->HudFlags & kPositionKeptBits));
  WriteDoubleToStream(stream, u"Ratio", position->Ratio);
  WriteDoubleToStream(stream, u"OffsetAngle", position->OffsetAngle);
  WriteDoubleToStream(stream, u"ZoomLevel", position->ZoomLevel);
  WriteDoubleToStream(stream, u"Rotation", position->Rotation);
  const double geometry[] = {values->V, values->E, values->L, values->R, values->D, values->PHI};
  const char16_t *keys[] = {u"V", u"E", u"L", u"R", u"D", u"PHI"};
  for (int32_t i = 0; i < 6; ++i) WriteDoubleToStream(stream, keys[i], geometry[i]);
  WriteLongToStream(stream, u"ExitOnly", values->ExitOnly);
  WriteHUDCellToStream(stream, u"LOS", &values->LOS);
  WriteHUDCellToStream(stream, u"RFC", &values->RFC);
  WriteHUDCellToStream(stream, u"Queue", &values->Queue);
  WriteHUDCellToStream(stream, u"Delay", &values->Delay);
  WriteHUDCellToStream(stream, u"PCU", &values->PCU);
  WriteDoubleToStream(stream, u"FastestLineSpeed", values->FastestLineSpeed);
  // Two coordinates are stored; the reader sets the height to 0.
  WriteDistanceToStream(stream, u"x", position->Location.x);
  WriteDistanceToStream(stream, u"y", position->Location.y);
  WriteDistanceToStream(stream, u"FastestLineRadius", values->FastestLineRadius);
  WriteLongToStream(stream, u"Paths", kHUDPaths);
  for (const JunctionPathRadius &radius : values->PathRadius) WritePathRadiusToStream(stream, u"PathRadius", &radius);
  return stream->Status;
}

// Covers four stages of the format. The position came at 90100, full cells at 90002, the PCU cell
// at 92200 and the screen location with the path radii at 92000. Below 92000 it returns after the
// two dropped distances.
int32_t ReadArmHUDValuesFromStream(ReadStreamDetails *stream, const char16_t *, JunctionArmHUDValues *values,
                                   cHeadUpDisplay *position) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!values || !position) return Fail(stream);
  const int64_t v = Version(stream);
  if (v >= kPositionFrom) {
    uint32_t flags = 0;
    if (Ok(ReadLongFromStream(stream, u"Flags", reinterpret_cast<int32_t *>(&flags))))
      position->HudFlags = flags & kPositionKeptBits;
    ReadDoubleFromStream(stream, u"Ratio", &position->Ratio);
    ReadDoubleFromStream(stream, u"OffsetAngle", &position->OffsetAngle);
    ReadDoubleFromStream(stream, u"ZoomLevel", &position->ZoomLevel);
  }
  if (v >= kHUDRotationFrom) ReadDoubleFromStream(stream, u"Rotation", &position->Rotation);
  // The pointers stand in the same order as the keys, and one loop serves both arrays; they have
  // to be changed together.
  double *geometry[] = {&values->V, &values->E, &values->L, &values->R, &values->D, &values->PHI};
  const char16_t *keys[] = {u"V", u"E", u"L", u"R", u"D", u"PHI"};
  for (int32_t i = 0; i < 6; ++i) ReadDoubleFromStream(stream, keys[i], geometry[i]);
  int32_t exitOnly = values->ExitOnly;
  if (Ok(ReadLongFromStream(stream, u"ExitOnly", &exitOnly))) values->ExitOnly = exitOnly != 0 ? 1 : 0;
  if (v >= kCellsFrom) {
    ReadHUDCellFromStream(stream, u"LOS", &values->LOS);
    ReadHUDCellFromStream(stream, u"RFC", &values->RFC);
    ReadHUDCellFromStream(stream, u"Queue", &values->Queue);
    ReadHUDCellFromStream(stream, u"Delay", &values->Delay);
  } else {
    int32_t los = 0;
    // Below 90002 this value was stored as a long. Its low byte is copied into the first byte of
    // the cell's Value, without a conversion to a floating-point number, and the other bytes of
    // Value are left alone: a stored 67 puts the byte 67 there.
    if (Ok(ReadLongFromStream(stream, u"temp", &los))) {
      const uint8_t code = uint8_t(los);
      std::memcpy(&values->LOS.Value, &code, 1);
    }
    // Bare numbers in place of whole cells, all under the same key; the sequence RFC, Queue, Delay
    // decides which cell gets which.
    ReadDoubleFromStream(stream, u"Value.dVal", &values->RFC.Value);
    ReadDoubleFromStream(stream, u"Value.dVal", &values->Queue.Value);
    ReadDoubleFromStream(stream, u"Value.dVal", &values->Delay.Value);
    int32_t marked = 0;
    // The second "temp" is the mark of the RFC cell and the third is the colour of the LOS cell.
    // The key is the same for all three, so their order matters.
    if (Ok(ReadLongFromStream(stream, u"temp", &marked))) {
      if (marked != 0) values->RFC.Flags |= kCellOldBit;
      else values->RFC.Flags &= ~kCellOldBit;
    }
    ReadLongFromStream(stream, u"temp", &values->LOS.Colour);
  }
  if (v >= kPCUCellFrom) ReadHUDCellFromStream(stream, u"PCU", &values->PCU);
  // The time of reading, in UTC. The stream holds no time stamp, so after loading the values count
  // as made now.
  GetSystemTime(&values->TimeStamp);
  ReadDoubleFromStream(stream, u"FastestLineSpeed", &values->FastestLineSpeed);
  if (v < kLocationFrom) {
    ReadDistanceFromStream(stream, u"FastestLineThreshold", nullptr);
    ReadDistanceFromStream(stream, u"FastestLineWarning", nullptr);
    return stream->Status;
  }
  ReadDistanceFromStream(stream, u"x", &position->Location.x);
  if (Ok(ReadDistanceFromStream(stream, u"y", &position->Location.y))) position->Location.z = 0.0;
  ReadDistanceFromStream(stream, u"FastestLineRadius", &values->FastestLineRadius);
  int32_t stored = 0;
  ReadLongFromStream(stream, u"Paths", &stored);
  // The stored count is cut to the size of PathRadius, so a larger count cannot lead past the end
  // of the array.
  const int32_t n = BoundedCount(stored, kHUDPaths);
  for (int32_t i = 0; i < n && Ok(stream->Status); ++i)
    ReadPathRadiusFromStream(stream, u"PathRadius", &values->PathRadius[i]);
  return stream->Status;
}

// ---- Slip lane and splitter island --------------------------------------------------------------------------

int32_t WriteSlipLaneToStream(WriteStreamDetails *stream, const char16_t *, const JunctionArmSlipLane *slipLane) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!slipLane) return Fail(stream);
  return WriteRows(stream, slipLane, kSlipLaneRows);
}

int32_t ReadSlipLaneFromStream(ReadStreamDetails *stream, const char16_t *, JunctionArmSlipLane *slipLane) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!slipLane) return Fail(stream);
  return ReadRows(stream, slipLane, kSlipLaneRows);
}

// Used for arms of data below 160019, which stores no slip lane. Every member goes back to its
// initial value; null is ignored.
void ClearSlipLane(JunctionArmSlipLane *slipLane) {
  if (slipLane) *slipLane = JunctionArmSlipLane{};
}

int32_t WriteIslandCrossingToStream(WriteStreamDetails *stream, const JunctionArmIslandCrossing *crossing) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!crossing) return Fail(stream);
  return WriteRows(stream, crossing, kIslandCrossingRows);
}

int32_t ReadIslandCrossingFromStream(ReadStreamDetails *stream, const char16_t *, JunctionArmIslandCrossing *crossing) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!crossing) return Fail(stream);
  return ReadRows(stream, crossing, kIslandCrossingRows);
}

// A radius and a polyline. The present splitter-island writer does not use this form, but stores
// the radii of its three arcs and two common kerb lines instead; islands below 92100 are read in
// it.
int32_t WriteIslandKerbToStream(WriteStreamDetails *stream, const JunctionIslandArc *arc) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!arc) return Fail(stream);
  WriteDistanceToStream(stream, u"Radius", arc->Radius);
  return WritesPLineToStream(stream, u"KerbLine", &arc->KerbLine, false);
}

int32_t ReadIslandKerbFromStream(ReadStreamDetails *stream, JunctionIslandArc *arc) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!arc) return Fail(stream);
  ReadDistanceFromStream(stream, u"Radius", &arc->Radius);
  // The old vertices are released only while the stream is good, so a stream that has already
  // failed does not cost the arc its line.
  if (Ok(stream->Status)) DropsPLineVertexList(&arc->KerbLine);
  return ReadsPLineFromStream(stream, u"KerbLine", &arc->KerbLine);
}

// Stores four arc groups in the shape of three. The first two have one centre and a filler point,
// and the third carries the centre of the fourth as its second one. The counts of centres are
// constants that the reader skips.
int32_t WriteSplitterIslandToStream(WriteStreamDetails *stream, const JunctionIsland *island) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!island) return Fail(stream);
  const sPoint origin{};
  WriteLongToStream(stream, u"Flags", int32_t(island->Flags));
  for (int32_t i = 0; i < 2; ++i) {
    const JunctionIslandArcGroup &g = island->ArcGroups[i];
    WriteDistanceToStream(stream, u"OffsetA", g.OffsetA);
    WriteDistanceToStream(stream, u"OffsetB", g.OffsetB);
    WriteDistanceToStream(stream, u"FilletRadius", g.FilletRadius);
    WriteLongToStream(stream, u"NumberOfCenters", 1);
    WritePointToStream(stream, u"Centre", &g.Centre);
    // A fixed second point at the origin, which keeps the first two groups as long as a group with
    // two centres.
    WritePointToStream(stream, u"point", &origin);
  }
  const JunctionIslandArcGroup &tail = island->ArcGroups[2];
  WriteDistanceToStream(stream, u"OffsetA", tail.OffsetA);
  WriteDistanceToStream(stream, u"OffsetB", tail.OffsetB);
  WriteDistanceToStream(stream, u"FilletRadius", tail.FilletRadius);
  WriteLongToStream(stream, u"NumberOfCenters", 2);
  WritePointToStream(stream, u"Centre1", &tail.Centre);
  WritePointToStream(stream, u"Centre2", &island->ArcGroups[3].Centre);
  WriteDistanceToStream(stream, u"IslandLength", island->IslandLength);
  WriteDistanceToStream(stream, u"EntryRadius", island->EntryArc.Radius);
  WriteDistanceToStream(stream, u"ExitRadius", island->ExitArc.Radius);
  WriteDistanceToStream(stream, u"ICDRadius", island->ICDArc.Radius);
  WritesPLineToStream(stream, u"KerbLine0", &island->KerbLine0, false);
  WritesPLineToStream(stream, u"KerbLine1", &island->KerbLine1, false);
  return WriteIslandCrossingToStream(stream, &island->Crossing);
}

// Takes the groups in the shape the writer gives them and then follows one of two endings: three
// arcs with a kerb line each below 92100, or the length, the radii, two kerb lines and the
// crossing from there on.
int32_t ReadSplitterIslandFromStream(ReadStreamDetails *stream, JunctionIsland *island, Junction *) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!island) return Fail(stream);
  ReadLongFromStream(stream, u"Flags", reinterpret_cast<int32_t *>(&island->Flags));
  for (int32_t i = 0; i < 2; ++i) {
    JunctionIslandArcGroup &g = island->ArcGroups[i];
    ReadDistanceFromStream(stream, u"OffsetA", &g.OffsetA);
    ReadDistanceFromStream(stream, u"OffsetB", &g.OffsetB);
    ReadDistanceFromStream(stream, u"FilletRadius", &g.FilletRadius);
    ReadLongFromStream(stream, u"NumberOfCenters", nullptr);
    ReadPointFromStream(stream, u"Centre", &g.Centre);
    // The filler point of the writer; it has to be consumed before the next group begins.
    ReadPointFromStream(stream, u"point", nullptr);
  }
  JunctionIslandArcGroup &tail = island->ArcGroups[2];
  ReadDistanceFromStream(stream, u"OffsetA", &tail.OffsetA);
  ReadDistanceFromStream(stream, u"OffsetB", &tail.OffsetB);
  ReadDistanceFromStream(stream, u"FilletRadius", &tail.FilletRadius);
  ReadLongFromStream(stream, u"NumberOfCenters", nullptr);
  ReadPointFromStream(stream, u"Centre1", &tail.Centre);
  ReadPointFromStream(stream, u"Centre2", &island->ArcGroups[3].Centre);
  // The fourth group has no offsets of its own in the stream. It shares those of the third, so
  // they are copied once the third has been read.
  island->ArcGroups[3].OffsetA = tail.OffsetA;
  island->ArcGroups[3].OffsetB = tail.OffsetB;
  if (Version(stream) < kIslandLinesFrom) {
    for (JunctionIslandArc *arc : {&island->EntryArc, &island->ExitArc, &island->ICDArc})
      ReadIslandKerbFromStream(stream, arc);
    return stream->Status;
  }
  ReadDistanceFromStream(stream, u"IslandLength", &island->IslandLength);
  ReadDistanceFromStream(stream, u"EntryRadius", &island->EntryArc.Radius);
  ReadDistanceFromStream(stream, u"ExitRadius", &island->ExitArc.Radius);
  ReadDistanceFromStream(stream, u"ICDRadius", &island->ICDArc.Radius);
  for (sPLine *line : {&island->KerbLine0, &island->KerbLine1}) {
    // Without this the new vertices would be read into a line that still has its old ones. The
    // order in the list, KerbLine0 and then KerbLine1, is the stored order.
    if (Ok(stream->Status)) DropsPLineVertexList(line);
    ReadsPLineFromStream(stream, line == &island->KerbLine0 ? u"KerbLine0" : u"KerbLine1", line);
  }
  return ReadIslandCrossingFromStream(stream, u"Crossing", &island->Crossing);
}

// ---- Road-surface block --------------------------------------------------------------------------------------

int32_t WriteJunctionSurfaceToStream(WriteStreamDetails *stream, Junction *junction) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!junction) return Fail(stream);
  const JunctionSurfaceConstruction &c = junction->SurfaceConstruction;
  WriteLongToStream(stream, u"Flags", int32_t(c.Flags));
  WriteDistanceToStream(stream, u"ElevationAtCenter", c.ElevationAtCenter);
  WriteDoubleToStream(stream, u"CrossfallDirection", c.CrossfallDirection);
  WriteDoubleToStream(stream, u"Crossfall", c.Crossfall);
  WriteDoubleToStream(stream, u"ApronCrossfall", c.ApronCrossfall);
  WriteDoubleToStream(stream, u"ApronToCrownCrossfall", c.ApronToCrownCrossfall);
  WriteDoubleToStream(stream, u"InterCrownCrossfall", c.InterCrownCrossfall);
  WriteDoubleToStream(stream, u"CrownToICDCrossfall", c.CrownToICDCrossfall);
  // The count ends at the first free entry, and the entries must therefore be filled without gaps
  // to be stored.
  int32_t n = 0;
  while (n < kJunctionArmSurfaceConstructions && c.Arms[n].Arm) ++n;
  WriteLongToStream(stream, u"armCount", n);
  for (int32_t i = 0; i < n && Ok(stream->Status); ++i) {
    const JunctionArmSurfaceConstruction &a = c.Arms[i];
    WriteRows(stream, &a, kSurfaceArmRows);
    // The count kept in the record is limited to the array before it is written, so the number in
    // the stream equals the number of line pairs that follow.
    const uint32_t kerbs = std::min<uint32_t>(a.SplitterIslandKerbLineCount, kJunctionSplitterIslandLines);
    WriteLongToStream(stream, u"ArmConstructionSplitterIslandKerbLines", int32_t(kerbs));
    for (uint32_t k = 0; k < kerbs; ++k) {
      WritesPLineToStream(stream, u"ArmConstructionSplitterIslandKerbLine", &a.ArmConstructionSplitterIslandKerbLine[k],
                          false);
      WritesPLineToStream(stream, u"ArmConstructionSplitterIslandCrownLine",
                          &a.ArmConstructionSplitterIslandCrownLine[k], false);
    }
    const uint32_t islands = std::min<uint32_t>(a.SlipLaneIslandKerbLineCount, kJunctionSlipLaneIslandLines);
    WriteLongToStream(stream, u"ArmConstructionSlipLaneIslandKerbLines", int32_t(islands));
    for (uint32_t k = 0; k < islands; ++k) {
      WritesPLineToStream(stream, u"ArmConstructionSlipLaneIslandKerbLine", &a.ArmConstructionSlipLaneIslandKerbLine[k],
                          false);
      WritesPLineToStream(stream, u"ArmConstructionSlipLaneIslandCrownLine",
                          &a.ArmConstructionSlipLaneIslandCrownLine[k], false);
    }
  }
  return stream->Status;
}

namespace {

// count pairs of kerb and crown lines, the count read first and kept as the record's.
void ReadSurfacePairs(ReadStreamDetails *s, const char16_t *countKey, const char16_t *kerbKey,
                      const char16_t *crownKey, uint32_t *count, sPLine *kerbs, sPLine *crowns, int32_t capacity) {
  // Both lines of a pair have the same index, kerb line first. The count is limited to the
  // capacity before it is stored in the record, so later loops over the record stay inside the
  // arrays; a negative count gives 0.
  int32_t stored = 0;
  ReadLongFromStream(s, countKey, &stored);
  const int32_t k = std::clamp(stored, 0, capacity);
  if (Ok(s->Status)) *count = uint32_t(k);
  for (int32_t i = 0; i < k && Ok(s->Status); ++i) {
    DropsPLineVertexList(&kerbs[i]);
    ReadsPLineFromStream(s, kerbKey, &kerbs[i]);
    if (Ok(s->Status)) DropsPLineVertexList(&crowns[i]);
    ReadsPLineFromStream(s, crownKey, &crowns[i]);
  }
}

}  // namespace

// Reads the block in three parts: the lines that old data put in front and nothing keeps, the
// surface values or their defaults, and the arms. It needs the finished arm table, from which the
// arm pointers are taken.
int32_t ReadJunctionSurfaceFromStream(ReadStreamDetails *stream, Junction *junction) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!junction) return Fail(stream);
  const int64_t v = Version(stream);
  JunctionSurfaceConstruction &c = junction->SurfaceConstruction;
  // Whole polylines that have to be passed before the flags can be read. Which of them are there
  // depends on the version: at 180145 only PrimaryCrown and MergeLine.PLine remain, and from
  // 180147 none.
  ReadRows(stream, &c, kSurfaceOldRows);
  if (v >= kSurfaceValuesFrom) {
    ReadLongFromStream(stream, u"Flags", reinterpret_cast<int32_t *>(&c.Flags));
    ReadDistanceFromStream(stream, u"ElevationAtCenter", &c.ElevationAtCenter);
    ReadDoubleFromStream(stream, u"CrossfallDirection", &c.CrossfallDirection);
    ReadDoubleFromStream(stream, u"Crossfall", &c.Crossfall);
    ReadDoubleFromStream(stream, u"ApronCrossfall", &c.ApronCrossfall);
    ReadDoubleFromStream(stream, u"ApronToCrownCrossfall", &c.ApronToCrownCrossfall);
    ReadDoubleFromStream(stream, u"InterCrownCrossfall", &c.InterCrownCrossfall);
    ReadDoubleFromStream(stream, u"CrownToICDCrossfall", &c.CrownToICDCrossfall);
    // This bit is not taken over from the data. The branch below assigns the flags whole and has
    // no need to clear it.
    c.Flags &= ~kSurfaceClearedBit;
  } else {
    c.Flags = kOldSurfaceFlags;
  }
  // Below 180142 bit 22 is derived as the opposite of bit 20: flags of 0x100000 keep bit 22 clear,
  // and flags of 0x100 become 0x400100. Both branches above go through this, so it also applies to
  // the defaults.
  if (v < kSurfaceBit22Before) {
    if (c.Flags & kSurfaceBit20) c.Flags &= ~kSurfaceBit22;
    else c.Flags |= kSurfaceBit22;
  }
  int32_t stored = 0;
  ReadLongFromStream(stream, u"armCount", &stored);
  const int32_t n = BoundedCount(stored, kJunctionArmSurfaceConstructions);
  for (int32_t i = 0; i < n && Ok(stream->Status); ++i) {
    JunctionArmSurfaceConstruction &a = c.Arms[i];
    // The stream holds no arm index here. The i-th surface record belongs to the arm in slot i, so
    // the records rely on the order of the arm table.
    a.Arm = junction->ArmTable[i].Arm;
    ReadRows(stream, &a, kSurfaceArmRows);
    ReadSurfacePairs(stream, u"ArmConstructionSplitterIslandKerbLines", u"ArmConstructionSplitterIslandKerbLine",
                     u"ArmConstructionSplitterIslandCrownLine", &a.SplitterIslandKerbLineCount,
                     a.ArmConstructionSplitterIslandKerbLine, a.ArmConstructionSplitterIslandCrownLine,
                     kJunctionSplitterIslandLines);
    if (v >= kSlipLaneSurfaceFrom)
      ReadSurfacePairs(stream, u"ArmConstructionSlipLaneIslandKerbLines", u"ArmConstructionSlipLaneIslandKerbLine",
                       u"ArmConstructionSlipLaneIslandCrownLine", &a.SlipLaneIslandKerbLineCount,
                       a.ArmConstructionSlipLaneIslandKerbLine, a.ArmConstructionSlipLaneIslandCrownLine,
                       kJunctionSlipLaneIslandLines);
  }
  return stream->Status;
}

// ---- Counted lists of the item blocks ------------------------------------------------------------------------

namespace {

constexpr int64_t kLinageSolutionFrom = 103001;
constexpr int64_t kSlipLaneLinageFrom = 180140;

constexpr int32_t kLinageStructID = STRUCTID_Linage;
constexpr int32_t kSightWrittenStructID = STRUCTID_Visibility;
constexpr int32_t kOptionStructID = STRUCTID_JunctionVisibilityOption;

// A "count" that bounds a loop of items: a negative one reads nothing; one the data cannot hold fails
// the stream (JSON only: the binary and host-filer back-ends end at the end of their data).
int32_t ReadItemCount(ReadStreamDetails *s) {
  // Shared by the lists of markings, signs, sign posts and visibility. Because the caller loops up
  // to the result, both a failed read and a rejected count come back as 0.
  int32_t count = 0;
  if (!Ok(ReadLongFromStream(s, u"count", &count)) || count <= 0) return 0;
  if (!StreamCountFits(s, count)) {
    Fail(s);
    return 0;
  }
  return count;
}

// "count", then each item of the list in list order.
template <typename Item>
void WriteCountedItems(WriteStreamDetails *s, const LinkedList &list,
                       int32_t (*write)(WriteStreamDetails *, const Item *)) {
  WriteLongToStream(s, u"count", CountLListElements(&list));
  for (auto *item = static_cast<const Item *>(list.Head); item && Ok(s->Status); item = NextRecord(item))
    write(s, item);
}

// "count", then each item appended to the list as it is read, stopping at the first that fails.
template <typename Item>
void ReadCountedItems(ReadStreamDetails *s, LinkedList *list, int32_t (*read)(ReadStreamDetails *, Item **)) {
  const int32_t count = ReadItemCount(s);
  for (int32_t i = 0; i < count && Ok(s->Status); ++i) {
    Item *item = nullptr;
    if (Ok(read(s, &item))) AddToLList(item, list);
  }
}

// Every record of the list is of the struct id (the count written must be the items written).
bool AllOfKind(const LinkedList &list, int32_t structID) {
  for (const void *r = list.Head; r; r = RecordHeader(r)->Next)
    if (RecordHeader(r)->StructID != structID) return false;
  return true;
}

// ---- Road markings ---------------------------------------------------------------------------------------

using ML = MelbrinLinage;
// The solution fields, from SolutionMode to Filter, came in at 103001. CopyLinageForSlipLane uses
// the same version to decide whether to copy them, so the two lists belong together.
const Rows kLinageRows = {
    F(Long, ML, Type),          F(Long, ML, SubType),      F(Long, ML, ID),          F(Long, ML, ParentID),
    F(Text, ML, Name),          F(Text, ML, ExtendedName), F(Text, ML, Reference),   F(Text, ML, Notes),
    F(Long, ML, Flags),         F(Long, ML, Options),      F(Long, ML, StyleID),     F(Long, ML, EntityID),
    F(Long, ML, SubEntityID),   F(Long, ML, LocationID),   F(Long, ML, EntityLevel), F(Long, ML, StandardID),
    FV(Short, ML, SolutionMode, kLinageSolutionFrom),      FV(Short, ML, SolutionCtrl, kLinageSolutionFrom),
    FV(Long, ML, SolutionID, kLinageSolutionFrom),
    FV(Text, ML, InfoName, kLinageSolutionFrom),           FV(Text, ML, Filter, kLinageSolutionFrom),
    F(Distance, ML, LongitudinalOffset), F(Distance, ML, LateralOffset),
    F(Double, ML, AngularOffset), F(Double, ML, TangentialOffset), F(Double, ML, Percent),
    F(Long, ML, LateralOffsetMethod), F(Long, ML, LongitudalOffsetMethod),
};

using LP = LinagePLine;
const Rows kLinagePLineRows = {
    F(Long, LP, Flags), F(Long, LP, HatchStyle), F(Double, LP, HatchShadeFactor), F(Double, LP, HatchOffsetAngle),
    F(Line, LP, pLine),
};

// Says which existing markings are copied to the slip lanes. An entry with false is used when the
// arm itself has slip lanes, one with true when the preceding arm has them.
const SlipLaneLinageKind kSlipLaneKinds[kSlipLaneLinageKinds] = {
    {100, 230, u"Slip Lane Entry Marking (Nearside)", false},
    {111, 232, u"Slip Lane Entry Separator", false},
    {106, 234, u"Slip Lane Entry Curb Marking (Offside)", false},
    {101, 231, u"Slip Lane Exit Marking (Nearside)", true},
    {112, 233, u"Slip Lane Exit Separator", true},
    {107, 235, u"Slip Lane Exit Curb Marking (Offside)", true},
};

// The slip-lane markings older data lack, made from the markings the junction holds now (those made here
// are appended only at the end, so they are never copied again). -1, with none of them kept, when one
// cannot be made.
int32_t AddSlipLaneLinage(ReadStreamDetails *s, Junction *j) {
  std::vector<MelbrinLinage *> made;
  // Undoes everything made so far. It must be called before each failing return, since until the
  // last loop nothing but this vector knows the new markings.
  auto drop = [&made] {
    for (MelbrinLinage *m : made) DropLinage(m, __FILE__, __LINE__);
    made.clear();
  };
  const uint32_t slots = std::min<uint32_t>(GetArmCount(j), kJunctionArmSlots);
  for (uint32_t i = 0; i < slots; ++i) {
    const JunctionArm *arm = j->ArmTable[i].Arm;
    if (!arm) continue;
    // The exit next to an arm's entry belongs to the preceding arm, so that arm decides about the
    // exit markings while the markings themselves are looked up under this arm's index.
    const JunctionArm *preceding = arm->GetPrecedingEntryArm(Roundabout(j));
    const bool entry = arm->HasSlipLanes();
    const bool exit = preceding && preceding->HasSlipLanes();
    if (!entry && !exit) continue;
    for (auto *m = static_cast<const MelbrinLinage *>(j->Linage.Markings.Head); m; m = NextRecord(m)) {
      if (m->SubEntityID != arm->ArmIndex) continue;
      for (const SlipLaneLinageKind &kind : kSlipLaneKinds) {
        // Two conditions in one: an exit kind needs the exit side and an entry kind the entry
        // side, and the type has to match. With slip lanes on the entry side alone, the three exit
        // kinds are passed over.
        if ((kind.Exit ? !exit : !entry) || m->Type != kind.OldType) continue;
        MelbrinLinage *copy = nullptr;
        if (NewLinage(&copy, nullptr, __FILE__, __LINE__) != 1 || !copy) {
          drop();
          return Fail(s);
        }
        // Recorded before it is filled, so that drop() also releases this one if copying its texts
        // fails.
        made.push_back(copy);
        copy->Type = kind.NewType;
        // Type and name come from the table, and CopyLinageForSlipLane leaves those two members
        // alone.
        if (CopyTosChar(__FILE__, __LINE__, &copy->Name, kind.Name) != 1 ||
            CopyLinageForSlipLane(m, copy, s->DataVersion) != 1) {
          drop();
          return Fail(s);
        }
      }
    }
  }
  // The list takes over the markings here, after the last step that can fail, so the junction gets
  // the whole set or none.
  for (MelbrinLinage *m : made) AddToLList(m, &j->Linage.Markings);
  return s->Status;
}

// ---- Visibility ------------------------------------------------------------------------------------------

using VL = VisibilityLocation;
// Used twice per visibility record, for the subject and for the object.
const Rows kSymbolRows = {
    F(Long, VL, Symbol),         F(Bool, VL, Active),  F(Point, VL, Point),  F(Distance, VL, Height),
    F(Double, VL, Range),        F(Distance, VL, SymbolHeight), F(Double, VL, Direction), F(Point, VL, Grip),
    F(Bool, VL, GripSet),
};

using MV = MelbrinVisibility;
const Rows kSightRows = {
    F(Long, MV, ID),           F(Text, MV, Name),     F(Text, MV, Notes),         F(Long, MV, Type),
    F(Long, MV, Flags),        F(Long, MV, ArmIndex), F(Long, MV, LaneIndex),     F(Double, MV, VehicleSpeed),
    F(Double, MV, GapTime),    F(Long, MV, StandardID),
};

using VO = JunctionVisibilityOption;
// An option's fields without its struct id, which the block writes and reads by hand in front of
// them.
const Rows kOptionRows = {
    F(Long, VO, ItemLevel), F(Long, VO, ItemIndex), F(Bool, VO, Active), F(Bool, VO, Expanded),
};

// The contents first, including the lists of lines, and then the record itself; the other way
// round there would be nothing left to release them from.
void FreeSight(MelbrinVisibility *sight) {
  ReleaseVisibility(sight);
  RELEASE_RECORD(sight);
}

}  // namespace

// ---- Road-marking block ------------------------------------------------------------------------------------

const SlipLaneLinageKind *SlipLaneLinageKinds() { return kSlipLaneKinds; }

// Fails before the first write when a foreign record is in the list, so no half block is produced
// for that reason.
int32_t WriteJunctionLinageListToStream(WriteStreamDetails *stream, Junction *junction) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!junction || !AllOfKind(junction->Linage.Markings, kLinageStructID)) return Fail(stream);
  WriteLongToStream(stream, u"Flags", int32_t(junction->Linage.Flags));
  WriteCountedItems(stream, junction->Linage.Markings, WriteJunctionLinageToStream);
  return stream->Status;
}

// Fills the list from the stream and then adds the slip-lane markings that older data lacks. The
// additions are made only if the whole block was read, since they are copies of the markings in
// it.
int32_t ReadJunctionLinageListFromStream(ReadStreamDetails *stream, Junction *junction) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!junction) return Fail(stream);
  ReadLongFromStream(stream, u"Flags", reinterpret_cast<int32_t *>(&junction->Linage.Flags));
  ReadCountedItems(stream, &junction->Linage.Markings, ReadJunctionLinageFromStream);
  if (Ok(stream->Status) && Version(stream) < kSlipLaneLinageFrom) AddSlipLaneLinage(stream, junction);
  return stream->Status;
}

// The struct id goes first so that the reader can recognise the record; the polylines follow the
// fields with their own count.
int32_t WriteJunctionLinageToStream(WriteStreamDetails *stream, const MelbrinLinage *marking) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!marking || !AllOfKind(marking->Lines, STRUCTID_sPLine)) return Fail(stream);
  WriteLongToStream(stream, u"structID", kLinageStructID);
  WriteRows(stream, marking, kLinageRows);
  WriteCountedItems(stream, marking->Lines, WriteLinagePLineToStream);
  return stream->Status;
}

// The result pointer is set to null first and gets the marking only at the very end, so a caller
// sees either a complete marking or null. Until then this function owns the record.
int32_t ReadJunctionLinageFromStream(ReadStreamDetails *stream, MelbrinLinage **marking) {
  if (marking) *marking = nullptr;
  if (!Ok(stream->Status)) return stream->Status;
  if (!marking) return Fail(stream);
  int32_t structID = 0;
  if (!Ok(ReadLongFromStream(stream, u"structID", &structID))) return stream->Status;
  // A different id means that the stream is out of step or holds another kind of record; nothing
  // has been allocated yet at this point.
  if (structID != kLinageStructID) return Fail(stream);
  MelbrinLinage *m = nullptr;
  if (NewLinage(&m, nullptr, __FILE__, __LINE__) != 1 || !m) return Fail(stream);
  ReadRows(stream, m, kLinageRows);
  ReadCountedItems(stream, &m->Lines, ReadLinagePLineFromStream);
  // A marking cut short would stand for one that was never stored.
  if (!Ok(stream->Status)) {
    DropLinage(m, __FILE__, __LINE__);
    return stream->Status;
  }
  *marking = m;
  return stream->Status;
}

int32_t WriteLinagePLineToStream(WriteStreamDetails *stream, const LinagePLine *line) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!line) return Fail(stream);
  return WriteRows(stream, line, kLinagePLineRows);
}

int32_t ReadLinagePLineFromStream(ReadStreamDetails *stream, LinagePLine **line) {
  if (line) *line = nullptr;
  if (!Ok(stream->Status)) return stream->Status;
  if (!line) return Fail(stream);
  // Called without a source, this is how a new line record is obtained. It is dropped again if its
  // fields cannot be read.
  LinagePLine *l = CopyLinagePLine(nullptr, __FILE__, __LINE__);
  if (!l) return Fail(stream);
  if (!Ok(ReadRows(stream, l, kLinagePLineRows))) {
    DropLinagePLine(l);
    return stream->Status;
  }
  *line = l;
  return stream->Status;
}

// Copies a marking except for its type, its name and its polylines; the caller sets the first two.
// Returns 1, or -1 when a pointer is null or a text could not be copied, in which case the target
// is partly filled and the caller has to drop it.
int32_t CopyLinageForSlipLane(const MelbrinLinage *from, MelbrinLinage *to, int32_t dataVersion) {
  if (!from || !to) return -1;
  to->SubType = from->SubType;
  to->ID = from->ID;
  to->ParentID = from->ParentID;
  to->Flags = from->Flags;
  to->Options = from->Options;
  to->StyleID = from->StyleID;
  to->EntityID = from->EntityID;
  to->SubEntityID = from->SubEntityID;
  to->LocationID = from->LocationID;
  to->EntityLevel = from->EntityLevel;
  to->StandardID = from->StandardID;
  to->LongitudinalOffset = from->LongitudinalOffset;
  to->LateralOffset = from->LateralOffset;
  to->AngularOffset = from->AngularOffset;
  to->TangentialOffset = from->TangentialOffset;
  to->Percent = from->Percent;
  to->LateralOffsetMethod = from->LateralOffsetMethod;
  to->LongitudalOffsetMethod = from->LongitudalOffsetMethod;
  bool ok = CopysChars(__FILE__, __LINE__, &to->ExtendedName, from->ExtendedName) == 1 &&
            CopysChars(__FILE__, __LINE__, &to->Reference, from->Reference) == 1 &&
            CopysChars(__FILE__, __LINE__, &to->Notes, from->Notes) == 1;
  // The version may be negative and its absolute value counts: -180100 is treated as 180100.
  // Widening it before the sign is changed keeps even the smallest int32_t from overflowing.
  const int64_t v = dataVersion < 0 ? -int64_t(dataVersion) : int64_t(dataVersion);
  if (v >= kLinageSolutionFrom) {
    to->SolutionMode = from->SolutionMode;
    to->SolutionCtrl = from->SolutionCtrl;
    to->SolutionID = from->SolutionID;
    ok = ok && CopysChars(__FILE__, __LINE__, &to->InfoName, from->InfoName) == 1 &&
         CopysChars(__FILE__, __LINE__, &to->Filter, from->Filter) == 1;
  }
  return ok ? 1 : -1;
}

// ---- Visibility block --------------------------------------------------------------------------------------

int32_t WriteJunctionVisibilityBlockToStream(WriteStreamDetails *stream, Junction *junction) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!junction || !AllOfKind(junction->HostData.VisibilityOptions, kOptionStructID)) return Fail(stream);
  WriteJunctionVisibilityListToStream(stream, u"VisibilityList", &junction->HostData.Visibility);
  WriteLongToStream(stream, u"count", CountLListElements(&junction->HostData.VisibilityOptions));
  for (auto *o = static_cast<const JunctionVisibilityOption *>(junction->HostData.VisibilityOptions.Head);
       o && Ok(stream->Status); o = NextRecord(o)) {
    WriteLongToStream(stream, u"structID", kOptionStructID);
    WriteRows(stream, o, kOptionRows);
  }
  return stream->Status;
}

// Appends to the lists of the host data. The state it leaves, 0, is replaced by the envelope
// reader after this call.
int32_t ReadJunctionVisibilityBlockFromStream(ReadStreamDetails *stream, Junction *junction) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!junction) return Fail(stream);
  ReadJunctionVisibilityListFromStream(stream, &junction->HostData.Visibility);
  const int32_t count = ReadItemCount(stream);
  for (int32_t i = 0; i < count && Ok(stream->Status); ++i) {
    auto *option = static_cast<JunctionVisibilityOption *>(
        ALLOCATE_RECORD(kOptionStructID, int32_t(sizeof(JunctionVisibilityOption))));
    // An option left unread would put every field after it out of step.
    if (!option) {
      Fail(stream);
      break;
    }
    // Read to step over it and not compared, unlike the id of a marking or a sign post.
    ReadLongFromStream(stream, u"structID", nullptr);
    if (Ok(ReadRows(stream, option, kOptionRows))) AddToLList(option, &junction->HostData.VisibilityOptions);
    else RELEASE_RECORD(option);
  }
  junction->VisibilityOptionState = 0;
  return stream->Status;
}

int32_t WriteJunctionVisibilityListToStream(WriteStreamDetails *stream, const char16_t *, const LinkedList *list) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!list) return Fail(stream);
  // A test of its own instead of AllOfKind, because more than one struct id counts as a visibility
  // record.
  for (const void *r = list->Head; r; r = RecordHeader(r)->Next)
    if (!IsVisibilityRecord(r)) return Fail(stream);
  WriteLongToStream(stream, u"count", CountLListElements(list));
  for (auto *v = static_cast<const MelbrinVisibility *>(list->Head); v && Ok(stream->Status); v = NextRecord(v)) {
    // The same id is written for every record, whichever of the visibility kinds it is, and the
    // reader does not look at it.
    WriteLongToStream(stream, u"structID", kSightWrittenStructID);
    WriteRows(stream, v, kSightRows);
    WriteVisibilitySymbolToStream(stream, &v->Subject);
    WriteVisibilitySymbolToStream(stream, &v->Object);
    WriteLinesToStream(stream, u"SplayLineList", &v->SplayLineList);
    WriteLinesToStream(stream, u"VisibilityAreaList", &v->VisibilityAreaList);
  }
  return stream->Status;
}

// Builds each record completely before it joins the list. A record whose read failed is released,
// and the records before it stay in the list.
int32_t ReadJunctionVisibilityListFromStream(ReadStreamDetails *stream, LinkedList *list) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!list) return Fail(stream);
  const int32_t count = ReadItemCount(stream);
  for (int32_t i = 0; i < count && Ok(stream->Status); ++i) {
    void *record = nullptr;
    // The records are created as the junction's visibility kind, whatever id the stream holds for
    // them.
    if (NewVisibility(&record, STRUCTID_JunctionVisibility, nullptr, __FILE__, __LINE__) != 1 || !record)
      return Fail(stream);  // a record left unread would put every field after it out of step
    auto *v = static_cast<MelbrinVisibility *>(record);
    ReadLongFromStream(stream, u"structID", nullptr);
    ReadRows(stream, v, kSightRows);
    ReadVisibilitySymbolFromStream(stream, &v->Subject);
    ReadVisibilitySymbolFromStream(stream, &v->Object);
    ReadLinesFromStream(stream, u"SplayLineList", &v->SplayLineList, STRUCTID_DwgEntityPLine);
    ReadLinesFromStream(stream, u"VisibilityAreaList", &v->VisibilityAreaList, STRUCTID_DwgEntityPLine);
    if (Ok(stream->Status)) AddToLList(v, list);
    else FreeSight(v);
  }
  return stream->Status;
}

int32_t WriteVisibilitySymbolToStream(WriteStreamDetails *stream, const VisibilityLocation *symbol) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!symbol) return Fail(stream);
  return WriteRows(stream, symbol, kSymbolRows);
}

int32_t ReadVisibilitySymbolFromStream(ReadStreamDetails *stream, VisibilityLocation *symbol) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!symbol) return Fail(stream);
  return ReadRows(stream, symbol, kSymbolRows);
}

// ---- Sign-post block ---------------------------------------------------------------------------------------

namespace {

constexpr int64_t kSignLegacyGripsBefore = 160021;
constexpr int32_t kSignPostStructID = STRUCTID_JunctionSignageLocation;
constexpr int32_t kSignStructID = STRUCTID_Signage;

using SPM = SignageConfig;
// Stored inside a named group, so in the keyed form these keys belong to the group and not to the
// sign post around it.
const Rows kSignPositionRows = {
    F(Long, SPM, PositionMethod),      F(Long, SPM, LateralMethod),      F(Long, SPM, LongitudalMethod),
    F(Long, SPM, HeightMethod),        F(Distance, SPM, LateralOffset),  F(Distance, SPM, LongitudalOffset),
    F(Distance, SPM, ViewpointOffset), F(Distance, SPM, Height),         F(Long, SPM, NumberOfPosts),
    F(Distance, SPM, PostSeparation),  F(Distance, SPM, PostRadius),
};

// The grips older sign posts and callouts stored: read and dropped.
void SkipLegacyGrips(ReadStreamDetails *s) {
  // The three names stand in their stored order. The scratch grip is made anew for each, and
  // nothing of it is used.
  for (const char16_t *name : {u"MoveGrip", u"RotateGrip", u"CalloutGrip"}) {
    JunctionGrip scratch{};
    ReadGripPointFromStream(s, name, &scratch);
  }
}

// The callout older signs stored after their fields, around its three grips: read and dropped.
// Read at any version: the sign reader asks for them only in older data.
#define CALLOUT(kind, key) Row{FK::kind, key, kDrop}
// These rows have no end version and no member. They are meant for ReadRows alone: WriteRows would
// take them for current rows and use kDrop as an offset.
const Rows kLegacyCalloutHeadRows = {
    CALLOUT(Long, u"structID"),   CALLOUT(Long, u"ID"),           CALLOUT(Long, u"Flags"),
    CALLOUT(Text, u"Name"),       CALLOUT(Text, u"DisplayText"),  CALLOUT(Text, u"ToolTipText"),
    CALLOUT(Point, u"Centre"),    CALLOUT(Point, u"BottomRight"), CALLOUT(Point, u"BottomLeft"),
    CALLOUT(Point, u"TopRight"),  CALLOUT(Point, u"TopLeft"),
};
const Rows kLegacyCalloutTailRows = {
    CALLOUT(Double, u"ZoomLevel"),     CALLOUT(Double, u"RotationAngle"),  CALLOUT(Distance, u"BoxHeight"),
    CALLOUT(Distance, u"BoxWidth"),    CALLOUT(Point, u"LeaderPoint"),     CALLOUT(Distance, u"LeaderLength"),
    CALLOUT(Double, u"LeaderAngle"),   CALLOUT(Long, u"ParentID"),
};
#undef CALLOUT

// The head of a sign post and of a sign: the location and sign records derive from one base, so their
// fields are listed here rather than by offset.
void WriteSignageIDs(WriteStreamDetails *s, const MelbrinSignageBase *b, uint32_t standardID) {
  WriteLongToStream(s, u"Type", b->Type);
  WriteLongToStream(s, u"Flags", int32_t(b->Flags));
  WriteLongToStream(s, u"StandardID", int32_t(standardID));
  WriteLongToStream(s, u"EntityID", int32_t(b->EntityID));
  WriteLongToStream(s, u"SubEntityID", b->SubEntityID);
  WriteLongToStream(s, u"LocationID", int32_t(b->LocationID));
  WriteLongToStream(s, u"EntityLevel", int32_t(b->EntityLevel));
}
void ReadSignageIDs(ReadStreamDetails *s, MelbrinSignageBase *b, uint32_t *standardID) {
  ReadLongFromStream(s, u"Type", &b->Type);
  ReadLongFromStream(s, u"Flags", reinterpret_cast<int32_t *>(&b->Flags));
  ReadLongFromStream(s, u"StandardID", reinterpret_cast<int32_t *>(standardID));
  ReadLongFromStream(s, u"EntityID", reinterpret_cast<int32_t *>(&b->EntityID));
  ReadLongFromStream(s, u"SubEntityID", &b->SubEntityID);
  ReadLongFromStream(s, u"LocationID", reinterpret_cast<int32_t *>(&b->LocationID));
  ReadLongFromStream(s, u"EntityLevel", reinterpret_cast<int32_t *>(&b->EntityLevel));
}

}  // namespace

// The kinds are checked before the flags are written, so a list with a foreign record fails
// without leaving part of the block behind.
int32_t WriteJunctionSignageListToStream(WriteStreamDetails *stream, Junction *junction) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!junction || !AllOfKind(junction->Signage.Locations, kSignPostStructID)) return Fail(stream);
  WriteLongToStream(stream, u"Flags", int32_t(junction->Signage.Flags));
  WriteCountedItems(stream, junction->Signage.Locations, WriteJunctionSignageLocationToStream);
  return stream->Status;
}

// A null junction returns the present status without failing the stream, which differs from the
// writer.
int32_t ReadJunctionSignageListFromStream(ReadStreamDetails *stream, Junction *junction) {
  if (!Ok(stream->Status) || !junction) return stream->Status;
  ReadLongFromStream(stream, u"Flags", reinterpret_cast<int32_t *>(&junction->Signage.Flags));
  ReadCountedItems(stream, &junction->Signage.Locations, ReadJunctionSignageLocationFromStream);
  return stream->Status;
}

// Checks the post's own signs as well, since their count goes into the stream after the post's
// fields. The signs are nested: they belong to the post and are written as part of it.
int32_t WriteJunctionSignageLocationToStream(WriteStreamDetails *stream, const MelbrinSignageLocation *post) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!post || !AllOfKind(post->Signs, kSignStructID)) return Fail(stream);
  WriteLongToStream(stream, u"structID", kSignPostStructID);
  WriteLongToStream(stream, u"UniqueID", int32_t(post->UniqueID));
  WritesCharToStream(stream, u"Name", post->Name);
  WritesCharToStream(stream, u"Reference", post->Reference);
  WriteSignageIDs(stream, post, post->StandardID);
  WriteSignPositionMethodToStream(stream, u"SignageConfig", &post->SignageConfig);
  WritePointToStream(stream, u"Location", &post->Location);
  WritePointToStream(stream, u"AssociateLocation", &post->AssociateLocation);
  WritePointToStream(stream, u"DatumPoint", &post->DatumPoint);
  WritePointToStream(stream, u"BaselinePoint", &post->BaselinePoint);
  WritePointToStream(stream, u"OriginPoint", &post->OriginPoint);
  WriteDoubleToStream(stream, u"Alignment", post->Alignment);
  WriteDoubleToStream(stream, u"Rotation", post->Rotation);
  WriteDoubleToStream(stream, u"TrafficDirection", post->TrafficDirection);
  WriteCountedItems(stream, post->Signs, WriteJunctionSignageToStream);
  return stream->Status;
}

// Works like the marking reader: id first, then the record, then the fields, and the result is
// handed over only when the signs have been read too.
int32_t ReadJunctionSignageLocationFromStream(ReadStreamDetails *stream, MelbrinSignageLocation **post) {
  if (post) *post = nullptr;
  if (!Ok(stream->Status)) return stream->Status;
  if (!post) return Fail(stream);
  int32_t structID = 0;
  if (!Ok(ReadLongFromStream(stream, u"structID", &structID))) return stream->Status;
  if (structID != kSignPostStructID) return Fail(stream);
  MelbrinSignageLocation *p = nullptr;
  if (NewSignageLocation(&p, kSignPostStructID, nullptr, __FILE__, __LINE__) != 1 || !p) return Fail(stream);
  ReadLongFromStream(stream, u"UniqueID", reinterpret_cast<int32_t *>(&p->UniqueID));
  ReadsCharFromStream(stream, u"Name", &p->Name);
  ReadsCharFromStream(stream, u"Reference", &p->Reference);
  ReadSignageIDs(stream, p, &p->StandardID);
  ReadSignPositionMethodFromStream(stream, u"SignageConfig", &p->SignageConfig);
  ReadPointFromStream(stream, u"Location", &p->Location);
  ReadPointFromStream(stream, u"AssociateLocation", &p->AssociateLocation);
  ReadPointFromStream(stream, u"DatumPoint", &p->DatumPoint);
  ReadPointFromStream(stream, u"BaselinePoint", &p->BaselinePoint);
  ReadPointFromStream(stream, u"OriginPoint", &p->OriginPoint);
  ReadDoubleFromStream(stream, u"Alignment", &p->Alignment);
  ReadDoubleFromStream(stream, u"Rotation", &p->Rotation);
  ReadDoubleFromStream(stream, u"TrafficDirection", &p->TrafficDirection);
  // Below 160021 three grips lie between the traffic direction and the count of signs. Left
  // unread, they would be taken for that count.
  if (Version(stream) < kSignLegacyGripsBefore) SkipLegacyGrips(stream);
  ReadCountedItems(stream, &p->Signs, ReadJunctionSignageFromStream);
  // A post cut short would stand for one that was never stored; its signs go with it.
  if (!Ok(stream->Status)) {
    DropSignageLocation(p, __FILE__, __LINE__);
    return stream->Status;
  }
  *post = p;
  return stream->Status;
}

// The size and mounting values go through the distance writer and are scaled; the rotation is
// stored as a plain number.
int32_t WriteJunctionSignageToStream(WriteStreamDetails *stream, const MelbrinSignage *sign) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!sign) return Fail(stream);
  WriteLongToStream(stream, u"structID", kSignStructID);
  WriteLongToStream(stream, u"UniqueID", int32_t(sign->UniqueID));
  WritesCharToStream(stream, u"Name", sign->Name);
  WritesCharToStream(stream, u"ExtendedName", sign->ExtendedName);
  WritesCharToStream(stream, u"Notes", sign->Notes);
  WritesCharToStream(stream, u"Reference", sign->Reference);
  WritesCharToStream(stream, u"BlockName", sign->BlockName);
  WriteSignageIDs(stream, sign, sign->StandardID);
  WriteDoubleToStream(stream, u"Rotation", sign->Rotation);
  WriteDistanceToStream(stream, u"Width", sign->Width);
  WriteDistanceToStream(stream, u"Height", sign->Height);
  WriteDistanceToStream(stream, u"MountHeight", sign->MountHeight);
  WriteDistanceToStream(stream, u"MountOffset", sign->MountOffset);
  WriteLongToStream(stream, u"SizeMethod", sign->SizeMethod);
  WriteLongToStream(stream, u"Shape", sign->Shape);
  return stream->Status;
}

// Reads one sign and, in old data, passes over the callout that follows it. Until it is handed
// over the sign is owned here, so it is dropped when either part fails.
int32_t ReadJunctionSignageFromStream(ReadStreamDetails *stream, MelbrinSignage **sign) {
  if (sign) *sign = nullptr;
  if (!Ok(stream->Status)) return stream->Status;
  if (!sign) return Fail(stream);
  int32_t structID = 0;
  if (!Ok(ReadLongFromStream(stream, u"structID", &structID))) return stream->Status;
  if (structID != kSignStructID) return Fail(stream);
  MelbrinSignage *g = nullptr;
  if (NewSignage(&g, kSignStructID, nullptr, __FILE__, __LINE__) != 1 || !g) return Fail(stream);
  ReadLongFromStream(stream, u"UniqueID", reinterpret_cast<int32_t *>(&g->UniqueID));
  ReadsCharFromStream(stream, u"Name", &g->Name);
  ReadsCharFromStream(stream, u"ExtendedName", &g->ExtendedName);
  ReadsCharFromStream(stream, u"Notes", &g->Notes);
  ReadsCharFromStream(stream, u"Reference", &g->Reference);
  ReadsCharFromStream(stream, u"BlockName", &g->BlockName);
  ReadSignageIDs(stream, g, &g->StandardID);
  ReadDoubleFromStream(stream, u"Rotation", &g->Rotation);
  ReadDistanceFromStream(stream, u"Width", &g->Width);
  ReadDistanceFromStream(stream, u"Height", &g->Height);
  ReadDistanceFromStream(stream, u"MountHeight", &g->MountHeight);
  ReadDistanceFromStream(stream, u"MountOffset", &g->MountOffset);
  ReadLongFromStream(stream, u"SizeMethod", &g->SizeMethod);
  ReadLongFromStream(stream, u"Shape", &g->Shape);
  // The callout ends the record of a sign below 160021, so it must be consumed before the next
  // sign of the post can be read.
  if (Version(stream) < kSignLegacyGripsBefore) SkipLegacyCalloutFromStream(stream, u"Callout");
  if (!Ok(stream->Status)) {
    DropSignage(g, __FILE__, __LINE__);
    return stream->Status;
  }
  *sign = g;
  return stream->Status;
}

// The name is used here, unlike in most functions of this form, because the fields are enclosed in
// a group. The begin and end calls have to be given the same name.
int32_t WriteSignPositionMethodToStream(WriteStreamDetails *stream, const char16_t *name, const SignageConfig *method) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!method) return Fail(stream);
  BeginWriteStreamGroup(stream, name);
  WriteRows(stream, method, kSignPositionRows);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

int32_t ReadSignPositionMethodFromStream(ReadStreamDetails *stream, const char16_t *name, SignageConfig *method) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!method) return Fail(stream);
  // Must open the same group as the writer; otherwise the keyed form would look for the fields in
  // the sign post itself.
  BeginReadStreamGroup(stream, name);
  ReadRows(stream, method, kSignPositionRows);
  EndReadStreamGroup(stream, name);
  return stream->Status;
}

int32_t SkipLegacyCalloutFromStream(ReadStreamDetails *stream, const char16_t *) {
  if (!Ok(stream->Status)) return stream->Status;
  // The record may be null because the rows of both tables are dropped ones, and ReadRow forms no
  // member address for those. The three grips lie between the two tables in the stream, hence the
  // split.
  ReadRows(stream, nullptr, kLegacyCalloutHeadRows);
  SkipLegacyGrips(stream);
  return ReadRows(stream, nullptr, kLegacyCalloutTailRows);
}
