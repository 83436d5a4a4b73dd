/*
** The roundabout design block of a junction standard as data: one row per stored value (section code,
** element, key, kind, the data version that first carries it, and where the member lies), in the order
** the stored block lists them. The identity checksum, the junction defaults and the standards file body
** all walk these rows, so that a value added to the block is added here once.
**
** Surprising on purpose:
**   - The row order is the stored order, not the member order: a slip lane lists its three entry parts,
**     then its curve, then its three exit parts.
**   - "EntryCurbTaperLengthRatio" and "ExitCurbTaperLengthRatio" are rows from 180135 on; older data hold
**     a length in their place, which the upgrade rules of the reader convert.
*/
#include "inc/LIB_JTN.h"

#include <string>
#include <vector>

namespace {

using JS = JunctionStandard;

// Pairs a descriptor with the string that owns its key text. While the table is being built
// field.Key stays null; Table points it at this key once the rows have stopped moving.
struct Row {
  std::u16string key;
  RoundaboutDesignField field;
};

// Collects rows by appending, so the order of the Add calls in BuildRows is the order of the
// finished table.
class TableBuilder {
 public:
  std::vector<Row> rows;

  // An index of -1 marks a value that is not an element of a repeated group, and a slipLane of -1
  // marks one outside the slip lanes. The offset counts bytes from the start of the
  // JunctionStandard, not from the section's own struct.
  void Add(int16_t section, int16_t index, int16_t slipLane, std::u16string key, DesignFieldKind kind,
           int32_t minVersion, size_t offset) {
    // The key pointer is left null because a later push_back may reallocate the vector and move
    // the strings. A short string usually keeps its characters inside the object, so a pointer
    // taken here could dangle. The braces fill RoundaboutDesignField by position, so this list
    // must follow its member order.
    rows.push_back(Row{std::move(key), {section, index, slipLane, nullptr, kind, minVersion, uint32_t(offset)}});
  }
};

// One DesignStandardsValue member of a section: its name in the record is its stored key.
#define DV(section, index, slip, base, member, kind, version) \
  t.Add(section, index, slip, u## #member, kind, version, (base) + offsetof(BaseType, member))

// Appends the rows section by section. Each block sets BaseType and a base offset b, and DV adds
// the member's offset within BaseType to that base. The alias and the base must name the same
// struct: members such as Length, Width and Flags exist in several of them, so a mismatched pair
// could compile and yield a wrong offset.
void BuildRows(TableBuilder &t) {
  const size_t rb = offsetof(JS, Roundabout);
  // These three values lie directly in JunctionStandard rather than in its Roundabout member, so
  // their offsets do not include rb.
  t.Add(1540, -1, -1, u"EntryCrossingType", DFK_Int32, 102100, offsetof(JS, EntryCrossingType));
  t.Add(1540, -1, -1, u"ExitCrossingType", DFK_Int32, 102100, offsetof(JS, ExitCrossingType));
  t.Add(1540, -1, -1, u"IslandCrossingType", DFK_Int32, 102100, offsetof(JS, IslandCrossingType));

  {
    using BaseType = RoundaboutIslandDesign;
    const size_t b = rb + offsetof(RoundaboutDesignStandard, Island);
    DV(1520, -1, -1, b, InscribedDiameter, DFK_Length, 0);
    DV(1520, -1, -1, b, CentreIslandDiameter, DFK_Length, 0);
    DV(1520, -1, -1, b, ApronDiameter, DFK_Length, 0);
    DV(1520, -1, -1, b, ApronWidth, DFK_Length, 0);
    DV(1520, -1, -1, b, CurbOffset, DFK_Length, 0);
    // The version belongs to the single row, not to the section: this one starts at 160004 while
    // the rows on both sides start at 0. A newer value therefore goes at its stored position, not
    // at the end of the section.
    DV(1520, -1, -1, b, InsideLaneOffset, DFK_Length, 160004);
    DV(1520, -1, -1, b, CirculatoryWidth, DFK_Length, 0);
    DV(1520, -1, -1, b, CirculatoryLanes, DFK_Long, 0);
    // DV would use the bare member name and the offset of the whole array, so the elements are
    // added by hand. They share one key and are told apart by index; element i lies i times
    // sizeof(DesignStandardsValue) past the start of the array.
    for (int16_t i = 0; i < kStandardCirculatoryLanes; ++i)
      t.Add(1520, i, -1, u"CirculatoryLaneWidth", DFK_Length, 0,
            b + offsetof(RoundaboutIslandDesign, CirculatoryLaneWidth) + size_t(i) * sizeof(DesignStandardsValue));
  }
  {
    using BaseType = RoundaboutArmDesign;
    const size_t b = rb + offsetof(RoundaboutDesignStandard, Arm);
    DV(1521, -1, -1, b, EntryLanes, DFK_Long, 0);
    DV(1521, -1, -1, b, EntryLaneWidth, DFK_Length, 0);
    DV(1521, -1, -1, b, EntryMultiLaneWidth, DFK_Length, 0);
    DV(1521, -1, -1, b, EntryWidth, DFK_Length, 0);
    DV(1521, -1, -1, b, ExitLanes, DFK_Long, 0);
    DV(1521, -1, -1, b, ExitLaneWidth, DFK_Length, 0);
    DV(1521, -1, -1, b, ExitMultiLaneWidth, DFK_Length, 0);
    DV(1521, -1, -1, b, ExitWidth, DFK_Length, 0);
    DV(1521, -1, -1, b, RoadApproachLanes, DFK_Long, 0);
    DV(1521, -1, -1, b, RoadExitLanes, DFK_Long, 0);
    DV(1521, -1, -1, b, RoadApproachLaneWidth, DFK_Length, 0);
    DV(1521, -1, -1, b, RoadApproachSpeedLimit, DFK_Speed, 89501);
    DV(1521, -1, -1, b, RoadExitLaneWidth, DFK_Length, 89501);
    DV(1521, -1, -1, b, RoadCentreGapWidth, DFK_Length, 0);
    DV(1521, -1, -1, b, Deflection, DFK_Length, 160002);
    DV(1521, -1, -1, b, DeviationPointOffset, DFK_Length, 160024);
    DV(1521, -1, -1, b, EntryIslandRadius, DFK_Length, 0);
    DV(1521, -1, -1, b, EntryLineRadius, DFK_Length, 0);
    DV(1521, -1, -1, b, ExitIslandRadius, DFK_Length, 0);
    DV(1521, -1, -1, b, ExitLineRadius, DFK_Length, 0);
    DV(1521, -1, -1, b, EntryExitRadius, DFK_Length, 0);
    DV(1521, -1, -1, b, EntryAdditionalLaneLength, DFK_Length, 0);
    DV(1521, -1, -1, b, ExitAdditionalLaneLength, DFK_Length, 0);
    DV(1521, -1, -1, b, EntryTaperLaneLength, DFK_Length, 0);
    DV(1521, -1, -1, b, ExitTaperLaneLength, DFK_Length, 0);
    DV(1521, -1, -1, b, EntryFlareLaneWidth, DFK_Length, 0);
    DV(1521, -1, -1, b, ExitFlareLaneWidth, DFK_Length, 0);
    DV(1521, -1, -1, b, EntryCurbOffset, DFK_Length, 160009);
    DV(1521, -1, -1, b, EntryCurbTaperOffset, DFK_Length, 160009);
    // Its kind is DFK_Long while the curb taper rows around it are lengths that begin at 160009.
    // Data from 160009 to 180134 thus carry the neighbours but not this row. The same holds for
    // the exit ratio below.
    DV(1521, -1, -1, b, EntryCurbTaperLengthRatio, DFK_Long, 180135);
    DV(1521, -1, -1, b, EntryCurbTaperOuterRadius, DFK_Length, 160009);
    DV(1521, -1, -1, b, EntryCurbTaperInnerRadius, DFK_Length, 160009);
    DV(1521, -1, -1, b, ExitCurbOffset, DFK_Length, 160009);
    DV(1521, -1, -1, b, ExitCurbTaperOffset, DFK_Length, 160009);
    DV(1521, -1, -1, b, ExitCurbTaperLengthRatio, DFK_Long, 180135);
    DV(1521, -1, -1, b, ExitCurbTaperOuterRadius, DFK_Length, 160009);
    DV(1521, -1, -1, b, ExitCurbTaperInnerRadius, DFK_Length, 160009);
    DV(1521, -1, -1, b, EntrySpeedLimit, DFK_Speed, 0);
    DV(1521, -1, -1, b, ExitSpeedLimit, DFK_Speed, 0);
    DV(1521, -1, -1, b, EntryOffsideShift, DFK_Length, 0);
    DV(1521, -1, -1, b, EntryOffsideRateOfShift, DFK_Length, 0);
    DV(1521, -1, -1, b, EntryNearsideShift, DFK_Length, 0);
    DV(1521, -1, -1, b, EntryNearsideRateOfShift, DFK_Length, 0);
    DV(1521, -1, -1, b, StraightSectionLength, DFK_Length, 180134);
    DV(1521, -1, -1, b, TransitionArcRadius, DFK_Length, 180137);
  }
  {
    using BaseType = RoundaboutArmLaneDesign;
    const size_t b = rb + offsetof(RoundaboutDesignStandard, ArmLane);
    DV(1522, -1, -1, b, ArrowDistanceAlongCentre, DFK_Length, 0);
    DV(1522, -1, -1, b, AdditionalLaneLength, DFK_Length, 0);
    DV(1522, -1, -1, b, TaperLaneLength, DFK_Length, 0);
  }
  {
    using BaseType = RoundaboutSplitterIslandDesign;
    const size_t b = rb + offsetof(RoundaboutDesignStandard, SplitterIsland);
    // Section codes do not ascend through the table: 1532 stands between 1522 and 1523 here.
    // Sorting the blocks by code would change the stored order.
    DV(1532, -1, -1, b, Length, DFK_Length, 0);
    DV(1532, -1, -1, b, Width, DFK_Length, 0);
  }
  // The struct is the unit of repetition, so the four values of curb 0 come before the first value
  // of curb 1. The base moves on by one whole struct per pass, and i is also stored as the row's
  // index.
  for (int16_t i = 0; i < kStandardIslandCurbs; ++i) {
    using BaseType = RoundaboutIslandCurbDesign;
    const size_t b = rb + offsetof(RoundaboutDesignStandard, IslandCurb) + size_t(i) * sizeof(BaseType);
    DV(1523, i, -1, b, Radius, DFK_Length, 0);
    DV(1523, i, -1, b, StartOffset, DFK_Length, 0);
    DV(1523, i, -1, b, EndOffset, DFK_Length, 0);
    DV(1523, i, -1, b, FilletRadius, DFK_Length, 0);
  }
  for (int16_t i = 0; i < kStandardCrossings; ++i) {
    using BaseType = RoundaboutCrossingDesign;
    const size_t b = rb + offsetof(RoundaboutDesignStandard, Crossing) + size_t(i) * sizeof(BaseType);
    DV(1524, i, -1, b, Offset, DFK_Length, 0);
    DV(1524, i, -1, b, Width, DFK_Length, 0);
    DV(1524, i, -1, b, Angle, DFK_Angle, 0);
  }
  // This runs over the same count as the loop before it but must stay separate. The 1524 rows of
  // every crossing come first, then the 1525 rows; a merged loop would interleave the two
  // sections.
  for (int16_t i = 0; i < kStandardCrossings; ++i) {
    using BaseType = RoundaboutIslandCrossingDesign;
    const size_t b = rb + offsetof(RoundaboutDesignStandard, IslandCrossing) + size_t(i) * sizeof(BaseType);
    DV(1525, i, -1, b, RefugeWidth, DFK_Length, 0);
    DV(1525, i, -1, b, CurbFilletRadius, DFK_Length, 0);
    DV(1525, i, -1, b, CurbOffset, DFK_Length, 0);
    DV(1525, i, -1, b, EntryCornerRadius, DFK_Length, 160006);
    DV(1525, i, -1, b, InternalCornerRadius, DFK_Length, 160006);
    DV(1525, i, -1, b, ExternalCornerRadius, DFK_Length, 160006);
  }
  // Two sections share one struct type and the same six keys, so only the section code tells their
  // rows apart. All 1526 rows precede the 1527 rows.
  for (int16_t section : {int16_t(1526), int16_t(1527)}) {
    // Any code other than 1526 selects SpeedStriping, so a third code in the list above would need
    // its own choice here.
    const size_t array = section == 1526 ? offsetof(RoundaboutDesignStandard, RumbleStrip)
                                         : offsetof(RoundaboutDesignStandard, SpeedStriping);
    for (int16_t i = 0; i < kStandardStripes; ++i) {
      using BaseType = RoundaboutStripesDesign;
      const size_t b = rb + array + size_t(i) * sizeof(BaseType);
      DV(section, i, -1, b, OuterOffset, DFK_Length, 0);
      DV(section, i, -1, b, OuterSpacing, DFK_Length, 0);
      DV(section, i, -1, b, InnerOffset, DFK_Length, 0);
      DV(section, i, -1, b, InnerSpacing, DFK_Length, 0);
      DV(section, i, -1, b, Length, DFK_Length, 0);
      DV(section, i, -1, b, Angle, DFK_Angle, 0);
    }
  }
  {
    using BaseType = RoundaboutLaneTurnArrowsDesign;
    const size_t b = rb + offsetof(RoundaboutDesignStandard, LaneTurnArrows);
    DV(1535, -1, -1, b, LaneTurnArrowStyle, DFK_Byte, 160003);
    DV(1535, -1, -1, b, OffsetFromIntersect, DFK_Length, 160003);
    DV(1535, -1, -1, b, DistanceBeforeCrossWalk, DFK_Length, 160003);
    DV(1535, -1, -1, b, DistanceAfterCrossWalk, DFK_Length, 160018);
    DV(1535, -1, -1, b, Length, DFK_Length, 160003);
    DV(1535, -1, -1, b, Width, DFK_Length, 160003);
    // One entry per arrow array. The lanes value sets how many rows are made and how far the
    // offsets run, so it must not exceed the length of the member array.
    struct Arrows {
      const char16_t *word;
      size_t offset;
      int16_t lanes;
    } arrows[] = {{u"TwoLaneArrowType", offsetof(RoundaboutLaneTurnArrowsDesign, TwoLaneArrowType), 2},
                  {u"ThreeLaneArrowType", offsetof(RoundaboutLaneTurnArrowsDesign, ThreeLaneArrowType), 3},
                  {u"FourLaneArrowType", offsetof(RoundaboutLaneTurnArrowsDesign, FourLaneArrowType), 4},
                  {u"FiveLaneArrowType", offsetof(RoundaboutLaneTurnArrowsDesign, FiveLaneArrowType), 5}};
    // The lane digit is part of the key as well as the index: the first entry gives
    // "TwoLaneArrowType0" and "TwoLaneArrowType1" at offsets 0 and 1 from its array. Together the
    // entries give 2 + 3 + 4 + 5 = 14 rows. The offset advances one byte per lane, so the elements
    // must stay one byte wide, and adding to u'0' yields a digit only for lanes 0 to 9.
    for (const Arrows &a : arrows)
      for (int16_t lane = 0; lane < a.lanes; ++lane)
        t.Add(1535, lane, -1, std::u16string(a.word) + char16_t(u'0' + lane), DFK_Byte, 160003,
              b + a.offset + size_t(lane));
  }
  // Everything belonging to one slip lane is listed before the next lane begins. With three parts
  // on each side, a lane gives 5 general rows, 27 entry rows, 11 curve rows and 27 exit rows, 70
  // in all.
  for (int16_t s = 0; s < kStandardSlipLanes; ++s) {
    // Already includes rb, so offsets built on it count from the start of JunctionStandard like
    // the others.
    const size_t lane = rb + offsetof(RoundaboutDesignStandard, SlipLane) + size_t(s) * sizeof(RoundaboutSlipLaneDesign);
    {
      using BaseType = RoundaboutSlipLaneDesign;
      const size_t b = lane;
      // For the lane's own values the lane number serves as both index and slipLane. In the part
      // rows the index is the part number instead, and only slipLane names the lane.
      DV(1536, s, s, b, RoadWidth, DFK_Length, 160019);
      DV(1536, s, s, b, InnerLaneWidth, DFK_Length, 160019);
      DV(1536, s, s, b, OuterLaneWidth, DFK_Length, 160019);
      DV(1536, s, s, b, EntryNewLaneNumber, DFK_Int32, 160022);
      DV(1536, s, s, b, ExitNewLaneNumber, DFK_Int32, 160022);
    }
    // Adds the nine rows of one part. Entry and exit parts have the same struct type, so the
    // caller supplies the section code, the offset of the array within the slip lane and the one
    // key that differs. It captures lane and s by reference and is used only within this pass of
    // the loop.
    auto part = [&](int16_t section, size_t array, int16_t i, const char16_t *regionKey) {
      using BaseType = RoundaboutSlipLanePartDesign;
      const size_t b = lane + array + size_t(i) * sizeof(BaseType);
      // The member is RegionLength, but its stored key depends on the side, so DV, which takes the
      // key from the member name, cannot be used.
      t.Add(section, i, s, regionKey, DFK_Length, 160022, b + offsetof(RoundaboutSlipLanePartDesign, RegionLength));
      DV(section, i, s, b, OuterFlareLengthRatio, DFK_Long, 160022);
      DV(section, i, s, b, GapLength, DFK_Length, 160022);
      DV(section, i, s, b, DistanceToBlendPoint, DFK_Length, 160022);
      DV(section, i, s, b, DistanceFromRoundel, DFK_Length, 180143);
      DV(section, i, s, b, InnerFlareRadius, DFK_Length, 160022);
      DV(section, i, s, b, OuterFlareRadius, DFK_Length, 160022);
      DV(section, i, s, b, InnerTaperLengthRatio, DFK_Long, 160030);
      DV(section, i, s, b, AdjustCurbOffsetWithFlare, DFK_Bool8, 160022);
    };
    for (int16_t i = 0; i < kStandardSlipLaneParts; ++i)
      part(1537, offsetof(RoundaboutSlipLaneDesign, Entry), i, u"DecelerationRegionLength");
    {
      using BaseType = RoundaboutSlipLaneCurveDesign;
      const size_t b = lane + offsetof(RoundaboutSlipLaneDesign, Curve);
      // There is one curve per slip lane, so the index is -1 and slipLane alone separates the rows
      // of different lanes.
      DV(1539, -1, s, b, InnerCurbOffset, DFK_Length, 160022);
      DV(1539, -1, s, b, OuterCurbOffset, DFK_Length, 160022);
      DV(1539, -1, s, b, EntryRadius, DFK_Length, 160022);
      DV(1539, -1, s, b, MiddleRadius, DFK_Length, 160022);
      DV(1539, -1, s, b, ExitRadius, DFK_Length, 160022);
      DV(1539, -1, s, b, EntryIslandRadius, DFK_Length, 160022);
      DV(1539, -1, s, b, ExitIslandRadius, DFK_Length, 160022);
      DV(1539, -1, s, b, EntryIslandWidth, DFK_Length, 160022);
      DV(1539, -1, s, b, ExitIslandWidth, DFK_Length, 160022);
      DV(1539, -1, s, b, MaxIslandWidth, DFK_Length, 160022);
      // The key copies the member's spelling exactly, including the small first letter. Renaming a
      // member listed through DV changes its stored key.
      DV(1539, -1, s, b, hasSlipLaneIsland, DFK_Bool8, 160022);
    }
    // Section 1538 follows 1539 here, so the exit parts cannot be folded into the entry loop
    // above.
    for (int16_t i = 0; i < kStandardSlipLaneParts; ++i)
      part(1538, offsetof(RoundaboutSlipLaneDesign, Exit), i, u"AccelerationRegionLength");
  }
  {
    using BaseType = RoundaboutSlipLaneElevationsDesign;
    const size_t b = rb + offsetof(RoundaboutDesignStandard, SlipLaneElevations);
    DV(1541, -1, -1, b, MiddleElevationAdjustment, DFK_Length, 0);
    DV(1541, -1, -1, b, EntryElevationAdjustment, DFK_Length, 0);
    DV(1541, -1, -1, b, EntryElevationAdjustmentOffset, DFK_Length, 0);
    DV(1541, -1, -1, b, ExitElevationAdjustment, DFK_Length, 0);
    DV(1541, -1, -1, b, ExitElevationAdjustmentOffset, DFK_Length, 0);
    DV(1541, -1, -1, b, EntryTranstionDistance, DFK_Length, 0);
    DV(1541, -1, -1, b, EntryRegionCrossfall, DFK_Percent, 0);
    DV(1541, -1, -1, b, EntryCurveTranstionDistance, DFK_Length, 0);
    DV(1541, -1, -1, b, EntryCurveCrossfall, DFK_Percent, 0);
    DV(1541, -1, -1, b, MiddleCurveCrossfall, DFK_Percent, 0);
    DV(1541, -1, -1, b, ExitTranstionDistance, DFK_Length, 0);
    DV(1541, -1, -1, b, ExitRegionCrossfall, DFK_Percent, 0);
    DV(1541, -1, -1, b, ExitCurveTranstionDistance, DFK_Length, 0);
    DV(1541, -1, -1, b, ExitCurveCrossfall, DFK_Percent, 0);
  }
  {
    using BaseType = RoundaboutVehiclePathsDesign;
    const size_t b = rb + offsetof(RoundaboutDesignStandard, VehiclePaths);
    DV(1529, -1, -1, b, VehiclePathClearance, DFK_Length, 0);
    DV(1529, -1, -1, b, SeparatorLineOffset, DFK_Length, 0);
    DV(1529, -1, -1, b, EntryTurnRadius, DFK_Length, 0);
    DV(1529, -1, -1, b, ExitTurnRadius, DFK_Length, 0);
    DV(1529, -1, -1, b, Turn270Radius, DFK_Length, 0);
    // Flags is a DFK_Short here but a DFK_Int32 in sections 1534 and 1533. The kind has to be
    // chosen for each struct, not from the key.
    DV(1529, -1, -1, b, Flags, DFK_Short, 89502);
    DV(1529, -1, -1, b, Turn180Radius, DFK_Length, 92000);
    DV(1529, -1, -1, b, Turn90Radius, DFK_Length, 92000);
    DV(1529, -1, -1, b, FastestLineRadius, DFK_Length, 92000);
    // The speeds are not in the same order as the radii: the 180 speed comes before the exit
    // speed, whereas the 180 radius comes after the 270 radius. The two lists cannot be paired by
    // position.
    DV(1529, -1, -1, b, EntryTurnSpeed, DFK_Speed, 92000);
    DV(1529, -1, -1, b, Turn180Speed, DFK_Speed, 92000);
    DV(1529, -1, -1, b, ExitTurnSpeed, DFK_Speed, 92000);
    DV(1529, -1, -1, b, Turn270Speed, DFK_Speed, 92000);
    DV(1529, -1, -1, b, Turn90Speed, DFK_Speed, 92000);
    DV(1529, -1, -1, b, FastestLineSpeed, DFK_Speed, 92000);
  }
  {
    using BaseType = RoundaboutFastestLineDesign;
    const size_t b = rb + offsetof(RoundaboutDesignStandard, FastestLine);
    DV(1530, -1, -1, b, StartDistanceFromIntersect, DFK_Length, 0);
    DV(1530, -1, -1, b, StartOffsetFromCentreline, DFK_Length, 0);
    DV(1530, -1, -1, b, EntryOffset, DFK_Length, 0);
    DV(1530, -1, -1, b, IslandOffset, DFK_Length, 0);
    DV(1530, -1, -1, b, ExitOffset, DFK_Length, 0);
    DV(1530, -1, -1, b, EndOffsetFromCentreline, DFK_Length, 0);
    DV(1530, -1, -1, b, EndDistanceFromIntersect, DFK_Length, 0);
    DV(1530, -1, -1, b, RadiusCalculationLength, DFK_Length, 0);
    // The ninth row of the section is keyed "DefaultValue" although its member is NinthValue, so
    // it is added without DV.
    t.Add(1530, -1, -1, u"DefaultValue", DFK_DefaultOnly, 0, b + offsetof(RoundaboutFastestLineDesign, NinthValue));
  }
  {
    using BaseType = RoundaboutSurfaceLevelsDesign;
    const size_t b = rb + offsetof(RoundaboutDesignStandard, SurfaceLevels);
    DV(1534, -1, -1, b, Flags, DFK_Int32, 0);
    DV(1534, -1, -1, b, OverallCrossfall, DFK_Percent, 0);
    DV(1534, -1, -1, b, ApronCrossfall, DFK_Percent, 0);
    DV(1534, -1, -1, b, ApronToCrownCrossfall, DFK_Percent, 0);
    DV(1534, -1, -1, b, InterCrownCrossfall, DFK_Percent, 0);
    DV(1534, -1, -1, b, CrownToICDCrossfall, DFK_Percent, 0);
    DV(1534, -1, -1, b, Grade, DFK_Percent, 0);
    DV(1534, -1, -1, b, CrownToEntrySideCrossfall, DFK_Percent, 0);
    DV(1534, -1, -1, b, CrownToExitSideCrossfall, DFK_Percent, 0);
    DV(1534, -1, -1, b, VerticalTransitionRadius, DFK_Length, 150052);
  }
  {
    using BaseType = RoundaboutCrownLinesDesign;
    const size_t b = rb + offsetof(RoundaboutDesignStandard, CrownLines);
    DV(1533, -1, -1, b, Flags, DFK_Int32, 0);
    DV(1533, -1, -1, b, PrimaryOffset, DFK_Length, 0);
    DV(1533, -1, -1, b, SecondaryOffset, DFK_Length, 0);
    DV(1533, -1, -1, b, ApproachingOffset, DFK_Length, 0);
    DV(1533, -1, -1, b, DepartingOffset, DFK_Length, 0);
    // EntryOffset and ExitOffset are also keys in section 1530. A key identifies a value only
    // together with its section code and, for repeated groups, its index and slipLane.
    DV(1533, -1, -1, b, EntryOffset, DFK_Length, 0);
    DV(1533, -1, -1, b, ExitOffset, DFK_Length, 0);
  }
}

#undef DV

// The Key pointers in fields refer to strings owned by rows, so rows must live as long as fields
// and must not be altered after construction. A copied Table would still point into the strings of
// its source.
struct Table {
  std::vector<Row> rows;
  // The descriptors alone, held contiguously so that they can be handed out as a plain array. They
  // match rows in number and order.
  std::vector<RoundaboutDesignField> fields;
  Table() {
    TableBuilder t;
    BuildRows(t);
    // Ownership of the finished vector passes here before any key pointer is taken. From this
    // point the strings stay where they are.
    rows = std::move(t.rows);
    for (Row &r : rows) {
      // The pointer must be set before the descriptor is copied below, or the copy would keep the
      // null from Add. Growth of fields does no harm, since the pointers lead into rows.
      r.field.Key = r.key.c_str();
      fields.push_back(r.field);
    }
  }
};

}  // namespace

// Returns the first descriptor of the table and, if count is not null, stores the number of rows
// there. The table is built on the first call, and C++ guarantees that concurrent first calls
// construct it once. Later calls return the same array, which the caller must not free and which
// lasts until static objects are destroyed at program exit.
const RoundaboutDesignField *RoundaboutDesignFields(int32_t *count) {
  static const Table table;
  if (count) *count = int32_t(table.fields.size());
  return table.fields.data();
}
