/*
** The design-value tables of a roundabout (declared in jtn/JTN_DesignTable.h).
*/
#include "jtn/JTN_DesignTable.h"

#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "clay/CLAY_styles.h"
#include "inc/GlobalVariables.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_FastestPath.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

// Path number, radius bit, speed bit, radius text and speed text of each vehicle path. The number
// indexes PathRadius and picks the case in GetPathStandardValue, so both must change with it.
// Labels and values are written by walking this array in the same order, which keeps them level in
// the junction table.
const JunctionPathRadiusRow kJunctionPathRadiusRows[5] = {
    {1, 0x400, 0x800, 11275, 11303},   {2, 0x10000, 0x20000, 11276, 11304}, {3, 0x1000, 0x2000, 11277, 11305},
    {4, 0x40000, 0x80000, 11278, 11306}, {5, 0x4000, 0x8000, 10869, 11307},
};

namespace {

// Fallback factors, in internal units per reporting unit. A metre is 1e6 units.
constexpr double kMetre = 1e6;
// One km/h is 1000 m in 3600 s, so 1e9 / 3600 = about 277778 internal length units per second.
constexpr double kKilometrePerHour = 1e9 / 3600.0;
constexpr double kDegree = 1000.0;
constexpr int32_t kUnitTextChars = 41;
constexpr double kZoomDefault = 100.0;
constexpr double kZoomLowest = 10.0;
constexpr double kZoomHighest = 500.0;
constexpr double kCellScale = 330000.0;   // database units at factor 1
// Height of one table line at 100 percent zoom; LayOut and the arm table's placement both scale it
// by the drawing factor and the zoom.
constexpr double kRowStep = 1.5 * kMetre;
// About 14 degrees clockwise, added to the arm's direction when its table has to stand beside a
// slip lane.
constexpr double kSlipLaneTurn = -0.25;  // radians
constexpr uint32_t kFastestLineBits = JHUD_FastestLineRadius | JHUD_FastestLineSpeed;
constexpr uint32_t kArmHasNoTable = ARM_Deleted | ARM_NoEntry;
constexpr uint32_t kResultRed = 0x8;                   // result flags: over capacity
constexpr uint32_t kResultStateWarning = 0x2;
constexpr uint32_t kResultStateNoMarker = 0x1;
constexpr uint32_t kArcadyTakesPart = 0x1;

// The reporting units of the junction's drawing: factors (internal units per unit) and abbreviations.
struct DisplayUnits {
  // The metric defaults stay in force for each unit the drawing settings do not supply.
  double length = kMetre;
  double speed = kKilometrePerHour;
  double angle = kDegree;
  char16_t lengthText[kUnitTextChars] = u"m";
  char16_t speedText[kUnitTextChars] = u"km/h";
  char16_t angleText[kUnitTextChars] = u"deg";
};

void TakeUnit(const ScalingUnitDetails *unit, double *factor, char16_t *text) {
  // Written as a negated comparison so that a zero, negative or NaN factor is refused too; the
  // factor is later a divisor.
  if (!unit || !(unit->Factor > 0.0)) return;
  *factor = unit->Factor;
  char16_t abbreviation[kUnitTextChars] = {};
  GetUnitAbbreviation(unit, abbreviation, kUnitTextChars);
  if (abbreviation[0]) WStrCpy(text, kUnitTextChars, abbreviation);
}

// Works from the defaults up: without a junction or its settings the metric units are returned
// unchanged, otherwise each of the three units is replaced on its own.
DisplayUnits UnitsOf(const Junction *junction) {
  DisplayUnits units;
  const DrawingSettings *settings = junction ? junction->HostData.Settings : nullptr;
  if (!settings) return units;
  TakeUnit(settings->ReportingUnits, &units.length, units.lengthText);
  TakeUnit(settings->ReportingSpeedUnits, &units.speed, units.speedText);
  TakeUnit(settings->ReportingAngularUnits, &units.angle, units.angleText);
  return units;
}

// A database length in the reporting length unit.
double ShownLength(const Junction *junction, const DisplayUnits &units, double value) {
  // The junction factor turns internal units into drawing units, so dividing by it goes back. With
  // a factor of 0.001 (1000 drawing units to the metre), 25000 / 0.001 / 1e6 = 25 m.
  return value / JunctionUnitFactor(junction) / units.length;
}

std::u16string Text(int32_t id) {
  // Zeroed first, so a lookup that writes nothing yields an empty string.
  char16_t buffer[512] = {};
  GetPNCoreString(uint32_t(id), buffer, int32_t(sizeof buffer), nullptr, nullptr, nullptr, nullptr);
  return buffer;
}

bool HasColon(const std::u16string &text) { return text.find(u':') != std::u16string::npos; }

// A label of an arm's own table: ": " after it; nothing without labels.
std::u16string Label(bool labels, const std::u16string &text) { return labels ? text + u": " : std::u16string(); }
// A label that gets " : " unless it holds a colon already.
std::u16string SpacedLabel(bool labels, const std::u16string &text) {
  if (!labels) return {};
  return HasColon(text) ? text : text + u" : ";
}

// One line of a strip: its label and value, in colour.
cHeadUpDisplayCell *Put(cHeadUpDisplay *table, int32_t strip, int32_t *line, const std::u16string &label,
                        const std::u16string &value, int32_t colour) {
  // The line counter moves on even for an empty value, which is passed as null. Blank cells
  // therefore still take up a line and keep later values level with their labels. The cell is
  // returned so that callers can add flags or a bar value.
  cHeadUpDisplayCell *cell =
      table->SetCell(strip, *line, label.c_str(), value.empty() ? nullptr : value.c_str(), uint32_t(colour), true);
  ++*line;
  return cell;
}

// Colour of a rating, or the default when the table shows no ratings.
int32_t Shown(uint32_t mask, int32_t colour) { return (mask & JHUD_NoRatingColours) ? kRateDefault : colour; }

const JunctionRoundabout *AsRoundabout(const Junction *junction) {
  // The type is tested before the cast; a null junction or another type gives null, which callers
  // take as "no roundabout data".
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<const JunctionRoundabout *>(junction) : nullptr;
}

const RoundaboutDesignStandard *RoundaboutStandard(const Junction *junction) {
  const JunctionStandard *standard = junction ? junction->Standard : nullptr;
  // The roundabout part of the standard is handed out only if the standard itself is of the
  // roundabout type.
  return standard && standard->Type == JUNCTION_Roundabout ? &standard->Roundabout : nullptr;
}

// The value text of a radius and speed pair as the bits ask for it.
std::u16string PairText(const DisplayUnits &units, bool radiusBit, double radius, bool speedBit, double speed) {
  // Callers make sure that at least one of the two bits is set; with neither, the text would fall
  // through to the speed. Both bits give, for instance, "25.00 m / 32.40 km/h".
  if (radiusBit && speedBit)
    return WFormatString(u"%.2f %ls / %.2f %ls", radius, units.lengthText, speed, units.speedText);
  if (radiusBit) return WFormatString(u"%.2f %ls", radius, units.lengthText);
  return WFormatString(u"%.2f %ls", speed, units.speedText);
}

// The capacity-model inputs of an arm as the table shows them, in metres and degrees. The capacity stage
// turns into metres only the values its model uses; the rest are still in drawing units.
struct CapacityInputs {
  double E, V, VM, D, L, LM, R, Dist, K, G50, PHI;
};
CapacityInputs CapacityInputsOf(const JunctionRoundabout *r, const JunctionArm *arm) {
  const JunctionArmHUDValues &h = arm->HUDValues;
  // Drawing units per metre: a factor of 0.001 gives 1000, so an unconverted width of 3650 becomes
  // 3.65.
  const double metre = JunctionUnitFactor(r) * kMetre;
  const bool model0 = r->ArcadyType == 0, model1 = r->ArcadyType == 1;
  // The flag says whether the active model has already turned this value into metres; dividing
  // such a value again would make it far too small.
  auto metres = [metre](double value, bool converted) { return converted ? value : value / metre; };
  // Filled by position, so the order must match the field list above. E is converted under both
  // models, V, D, L and R under type 0, the other lengths under type 1. With another ArcadyType
  // every length is still in drawing units and is divided here.
  return CapacityInputs{metres(h.E, model0 || model1), metres(h.V, model0), metres(h.ApproachHalfWidth1, model1),
                        metres(h.D, model0), metres(h.L, model0), metres(h.FlareLength1, model1),
                        metres(h.R, model0), metres(h.DistanceToNextExit, model1), metres(h.KerbOffsetSum, model1),
                        h.AlwaysZero, h.PHI};
}

// The capacity program's results of an arm: present once the link has stamped them.
bool HasCapacityResults(const JunctionArm *arm) { return arm->HUDValues.TimeStamp.wYear != 0; }
// The state of those results (warning 2, no marker 1; over capacity 8) the link keeps with the RFC.
uint32_t CapacityResultState(const JunctionArm *arm) { return arm->HUDValues.RFC.Flags; }
// The link's run counter is not kept with the records: no run counted.
void CapacitySequence(const JunctionRoundabout *, int32_t *current, int32_t *total) {
  *current = 0;
  *total = 0;
}

// Slip-lane width beside an arm: both lanes, the kerb offsets and an island.
double SlipLaneWidth(const JunctionArm *arm) {
  if (!arm || !arm->HasSlipLanes()) return 0.0;
  const JunctionArmSlipLane &s = arm->ArmSlipLane;
  double width = s.General.InnerLaneWidth;
  // The outer lane counts only when the arm has two slip lanes. Lanes of 3.5 and 3.5, offsets of
  // 0.5 and 0.5 and an island of 2 add up to 10.
  if (arm->NumberOfSlipLanes() == 2) width += s.General.OuterLaneWidth;
  width += s.Curve.InnerCurbOffset + s.Curve.OuterCurbOffset;
  // A middle curve made of an arc alone gets the island width even if the island flag is off.
  if (s.Curve.hasSlipLaneIsland || arm->SlipLaneMiddleCurveIsArcOnly()) width += s.Curve.EntryIslandWidth;
  return width;
}

// Texts freed, cells and marker kinds cleared; placement, zoom and hand-placement stay.
void ClearTable(cHeadUpDisplay *table) {
  // The texts must be released before the memset below, which wipes the pointers to them.
  for (cHeadUpDisplayCell &cell : table->Cells) DropsChar(&cell.Text);
  std::memset(static_cast<void *>(table->Cells), 0, sizeof table->Cells);
  std::fill(std::begin(table->RowLeaderKind), std::end(table->RowLeaderKind), 0);
  table->InitialiseTable();
}

// Keeps the zoom between 10 and 500 percent: 5 becomes 10 and 800 becomes 500.
double LayoutZoom(double zoom) { return std::clamp(zoom, kZoomLowest, kZoomHighest); }

// The table's colour and host kind from the block and the table attribute.
void PrepareTable(JunctionRoundabout *r, cHeadUpDisplay *table) {
  // Clearing comes first because it reinitialises the table; the host type and colour set below
  // would otherwise be at risk of being overwritten.
  ClearTable(table);
  table->SetHostType(gGlobals ? gGlobals->HostKind : 0);
  StyleAttrib *attribute = nullptr;
  // SetColour is called only when the table attribute is visible and was actually returned.
  if (IsJunctionStyleAttribVisible(r, kJunctionTableAttribute, nullptr, &attribute) && attribute)
    table->SetColour(int32_t(attribute->RGB));
  table->DisplayFlags &= ~uint32_t(HUDDISPLAY_ScaleTicks);
}

bool LayOut(JunctionRoundabout *r, cHeadUpDisplay *table, double zoom) {
  // All sizes passed on are in drawing units. With a factor of 0.001 and 50 percent zoom, the line
  // step is 1.5e6 * 0.001 * 0.5 = 750.
  const double f = JunctionUnitFactor(r);
  return table->CalculateLayout(nullptr, kRowStep * f * zoom / 100.0, 0.0, zoom, kCellScale * f, false);
}

// The junction table: labels, one strip per arm, the diameters, its first placement and layout.
int32_t FillJunctionTable(JunctionRoundabout *r) {
  const uint32_t flags = r->HUDData.Flags;
  // A table that is switched off, or has no rows chosen, counts as success and is left untouched.
  // Only a failed layout returns -1.
  if (!(flags & JHUD_On) || !(flags & kJHUDRowBits)) return 1;
  cHeadUpDisplay &table = r->HUDData.Display;
  // Strip 0 holds the labels, so one strip fewer is available for arms; arms beyond that limit are
  // not shown.
  const uint32_t arms = std::min<uint32_t>(GetArmCount(r), kHeadUpDisplayRows - 1);
  PrepareTable(r, &table);
  if (!(table.ZoomLevel > 0.0)) table.ZoomLevel = kZoomDefault;
  uint32_t mask = (flags & ~uint32_t(JHUD_JunctionName)) | JHUD_ArmName | JHUD_NoLabels;
  if (!(r->CalculationState & kCalcFastestLines)) mask &= ~kFastestLineBits;
  // The capacity inputs bring the diameters with them, whether or not those were chosen
  // separately.
  if (mask & JHUD_CapacityGeometry) mask |= kJHUDDiameterBits;
  const uint32_t extra = r->HUDData.Flags2;

  const sChar *name = r->HostData.Title;
  table.SetCell(0, 0, name ? sCharPtr(name) : u"", nullptr, kRateDefault, true);
  int32_t line = 1;
  AddHeadUpDisplayRowLabels(r, &table, 0, &line, mask, extra);
  for (uint32_t i = 0; i < arms; ++i) {
    JunctionArm *arm = r->ArmTable[i].Arm;
    // A missing arm leaves its strip empty; the strip number follows the slot index, so the other
    // arms do not close up.
    if (!arm) continue;
    int32_t armLine = 0;
    FillArmHeadUpDisplayColumn(r, arm, &table, int32_t(i) + 1, &armLine, mask, extra);
  }
  // The diameters belong to the junction: one value each beside their labels, in the first value strip.
  if (mask & kJHUDDiameterBits) {
    int32_t diameterLine = line - std::popcount(mask & kJHUDDiameterBits);
    AddIslandDiameterRows(r, &table, 1, &diameterLine, mask);
  }

  // A table the user has moved by its grip keeps its place; its contents and layout are still
  // renewed.
  if (!(table.HudFlags & HUD_MovedByGrip)) {
    double angle = 0.0;
    int32_t index = -1;
    if (FindLargestJunctionGap(r, &angle, &index) == 1) {
      // The index starts at -1 and is checked against the slot count before use; without a valid
      // arm the slip-lane width is simply 0.
      const JunctionArm *arm = index >= 0 && index < kJunctionArmSlots ? r->ArmTable[index].Arm : nullptr;
      // Measured from the centre, so a full diameter puts the anchor one radius outside the
      // circle: radius 20 and kerb offset 0.5 give 41, plus any slip lane.
      const double distance = 2.0 * (r->InscribedCircleRadius() + r->CurbOffset) + SlipLaneWidth(arm);
      const sPoint anchor{r->Location.x + distance * std::cos(angle), r->Location.y + distance * std::sin(angle),
                          r->Location.z};
      table.SetLocation(&anchor);
    }
  }
  // The layout uses a clamped zoom but the stored zoom level is not changed here.
  if (!LayOut(r, &table, LayoutZoom(table.ZoomLevel))) return -1;
  table.DisplayFlags |= HUDDISPLAY_Visible;
  return 1;
}

// Rates a deflection against the standard's range: red outside, else inside; the ratio across a range.
void RateDeflection(const Junction *junction, const DisplayUnits &units, double value, int32_t *colour) {
  const RoundaboutDesignStandard *standard = RoundaboutStandard(junction);
  *colour = kRateDefault;
  // Without a roundabout standard, or with neither limit set, the default colour stands.
  if (!standard) return;
  const DesignStandardsValue &s = standard->Arm.Deflection;
  const bool hasMin = s.ValueBits & DSV_Min, hasMax = s.ValueBits & DSV_Max;
  if (!hasMin && !hasMax) return;
  // The value arrives in reporting units while the limits are held in internal units, so the
  // limits are divided to match: 15e6 becomes 15 when reporting in metres. A value equal to a
  // limit counts as inside.
  const double min = s.MinValue / units.length, max = s.MaxValue / units.length;
  *colour = (hasMin && value < min) || (hasMax && value > max) ? kRateOutside : kRateInside;
}

// An arm's table laid out along its road moved square to the road until it clears the carriageway (the
// approach or exit lanes, whichever is wider, either side of the road's axis from the junction centre,
// the centre gap and any slip lane, and a gap of one row), to the nearer side; a table clear of it stays.
void MoveTableOffArmRoad(const JunctionRoundabout *r, const JunctionArm *arm, cHeadUpDisplay *table, double gap) {
  sRect box{};
  // The frame comes from an earlier layout; if there is none, there is nothing to measure and the
  // table stays put.
  if (!table->GetFrame(&box)) return;
  // Unit normal of the road, pointing to the left of the arm's direction. Projecting a corner on
  // it gives its signed distance from the road's axis.
  const double nx = -std::sin(arm->RotationAngle), ny = std::cos(arm->RotationAngle);
  const double half = std::max(arm->RoadApproachLanes * arm->RoadApproachLaneWidth,
                               arm->RoadExitLanes * arm->RoadExitLaneWidth) +
                      arm->RoadCentreGapWidth / 2.0 + SlipLaneWidth(arm) + gap;
  double low = 0.0, high = 0.0;
  bool first = true;
  // All four corners are projected because the frame may lie at an angle to the road; low and high
  // end up as the span it covers across the road.
  for (const sPoint &c : {box.c1, box.c2, box.c3, box.c4}) {
    const double across = (c.x - r->Location.x) * nx + (c.y - r->Location.y) * ny;
    low = first ? across : std::min(low, across);
    high = first ? across : std::max(high, across);
    first = false;
  }
  if (low >= half || high <= -half) return;
  // Shift needed to clear the road on either side. With half = 10 and a span from 4 to 16, up is 6
  // and down is 26, so the table moves 6 to the left and its near edge comes to rest at 10.
  const double up = half - low, down = high + half;
  const double shift = up <= down ? up : -down;
  const sPoint moved{table->Location.x + shift * nx, table->Location.y + shift * ny, table->Location.z};
  // This moves the anchor only; the caller must lay the table out again for the cells to follow.
  table->SetLocation(&moved);
}

}  // namespace

// Picks the handling by junction type: an intersection returns -1, a null junction or an unknown
// type 0, and a roundabout the result of its own fill method.
int32_t UpdateJunctionHeadUpDisplay(Junction *junction, JunctionArm *arm) {
  if (!junction) return 0;
  if (junction->Type == JUNCTION_Intersection) return -1;
  if (junction->Type != JUNCTION_Roundabout) return 0;
  return FillRoundaboutHeadUpDisplay(static_cast<JunctionRoundabout *>(junction), arm);
}

int32_t FillRoundaboutHeadUpDisplay(JunctionRoundabout *roundabout, JunctionArm *arm) {
  if (!roundabout) return -1;
  // A null arm asks for the junction's table, otherwise the arm's own table is filled.
  return arm ? FillArmHeadUpDisplay(roundabout, arm) : FillJunctionTable(roundabout);
}

int32_t AddHeadUpDisplayRowLabels(JunctionRoundabout *r, cHeadUpDisplay *table, int32_t strip, int32_t *line,
                                  uint32_t mask, uint32_t extra) {
  if (!r || !table || !line) return 0;
  // The return value is the number of lines added, worked out from where the counter started.
  const int32_t first = *line;
  auto add = [&](const std::u16string &text) { Put(table, strip, line, text, {}, kRateDefault); };
  // These labels must come in the order in which FillArmHeadUpDisplayColumn writes its values. A
  // radius and speed chosen together share one line, here as there.
  for (const JunctionPathRadiusRow &row : kJunctionPathRadiusRows) {
    const bool radius = mask & row.RadiusBit, speed = mask & row.SpeedBit;
    if (radius && speed)
      add(Text(row.RadiusTextID) + u" / " + Text(row.SpeedTextID));
    else if (radius || speed)
      add(Text(radius ? row.RadiusTextID : row.SpeedTextID));
  }
  if ((mask & kFastestLineBits) && (r->CalculationState & kCalcFastestLines)) add(Text(10960));
  if ((extra & kJHUD2R1MaxRadius) && (extra & kJHUD2R1MaxSpeed))
    add(Text(10826));
  else if (extra & kJHUD2R1MaxRadius)
    add(Text(10821));
  else if (extra & kJHUD2R1MaxSpeed)
    add(Text(10825));
  if (extra & kJHUD2Deflection) add(Text(11528));
  if (mask & JHUD_CapacityGeometry)
    for (int32_t id : {11298, 11297, 10809, 11216, 10819, 10820, 11300, 10810, 10811, 10812, 11301}) add(Text(id));
  // The result labels need the junction to take part in the capacity calculation; their order is
  // that of AddArcadyResultRows.
  if (r->ArcadyFlags & kArcadyTakesPart) {
    const std::pair<uint32_t, int32_t> results[] = {{JHUD_RFC, 10862}, {JHUD_LOS, 10861}, {JHUD_Queue, 10863},
                                                    {JHUD_Delay, 10864}};
    for (const auto &[bit, id] : results)
      if (mask & bit) add(Text(id));
    if (mask & JHUD_Sequence) add(u"Sequence Number");
  }
  // The diameters must stay last, because FillJunctionTable finds their lines by counting back
  // from the end.
  if (mask & JHUD_InscribedDiameter) add(Text(11216));
  if (mask & JHUD_IslandDiameter) add(Text(11215));
  if (mask & JHUD_ApronDiameter) add(Text(10959));
  return *line - first;
}

int32_t FillArmHeadUpDisplayColumn(JunctionRoundabout *r, JunctionArm *arm, cHeadUpDisplay *table, int32_t strip,
                                   int32_t *line, uint32_t mask, uint32_t extra) {
  if (!r || !arm || !table || !line) return 0;
  const int32_t first = *line;
  // The junction table passes JHUD_NoLabels since strip 0 has the labels; an arm's own table has
  // one strip and carries each label within the cell.
  const bool labels = !(mask & JHUD_NoLabels);
  const DisplayUnits units = UnitsOf(r);
  const JunctionArmHUDValues &h = arm->HUDValues;

  // 1. The column's marker after a capacity-program run.
  if ((mask & kJHUDResultBits) && HasCapacityResults(arm) && (r->ArcadyFlags & 0xF00)) {
    const uint32_t state = CapacityResultState(arm);
    int32_t current = 0, total = 0;
    CapacitySequence(r, &current, &total);
    // Tested in order of precedence: a warning wins over the no-marker state if both bits are set,
    // and type 3 is considered only when neither is.
    if (state & kResultStateWarning)
      table->SetRowLeaderType(strip, 1);
    else if (state & kResultStateNoMarker)
      table->SetRowLeaderType(strip, 2);
    else if (((r->ArcadyFlags & kArcadyTakesPart) && (r->HUDData.Flags & 0x200000)) ||
             (total > 0 && current >= total && (r->HUDData.Flags & 0x400000)))
      table->SetRowLeaderType(strip, 3);
  }
  // 2. Names.
  if (mask & JHUD_JunctionName) {
    const sChar *name = r->HostData.Title;
    Put(table, strip, line, {}, name ? sCharPtr(name) : u"", kRateDefault);
  }
  if (mask & JHUD_ArmName) Put(table, strip, line, {}, arm->Name ? sCharPtr(arm->Name) : u"", kRateDefault);
  // 3. Path radii.
  for (const JunctionPathRadiusRow &row : kJunctionPathRadiusRows) {
    const bool radiusBit = mask & row.RadiusBit, speedBit = mask & row.SpeedBit;
    if (!radiusBit && !speedBit) continue;
    std::u16string label;
    if (labels)
      label = Label(true, radiusBit && speedBit ? Text(row.RadiusTextID) + u" / " + Text(row.SpeedTextID)
                                                : Text(radiusBit ? row.RadiusTextID : row.SpeedTextID));
    const JunctionPathRadius &record = h.PathRadius[row.Number];
    // An inactive path still writes a line, as skipping it would push every later value of this
    // strip out of step with the labels.
    if (!record.Active) {
      Put(table, strip, line, label, u" N/A ", kRateDefault);
      continue;
    }
    // The radius is converted from drawing units; the speed is shown as stored and is later
    // compared with limits scaled to the reporting speed unit.
    const double radius = ShownLength(r, units, record.Radius), speed = record.Speed;
    double ratio = 0.0;
    int32_t colour = kRateDefault, colour2 = kRateDefault;
    // One colour has to serve for the pair, so RateArmPathValues returns that of the value with
    // the higher ratio.
    RateArmPathValues(r, radiusBit, radius, speedBit, speed, row.Number, &ratio, &colour, &colour2);
    Put(table, strip, line, label, PairText(units, radiusBit, radius, speedBit, speed), Shown(mask, colour));
  }
  // 4. The fastest line.
  if ((mask & kFastestLineBits) && (r->CalculationState & kCalcFastestLines)) {
    const bool radiusBit = mask & JHUD_FastestLineRadius, speedBit = mask & JHUD_FastestLineSpeed;
    const std::u16string label =
        SpacedLabel(labels, Text(radiusBit && speedBit ? 11310 : radiusBit ? 11308 : 11309));
    // Without a positive speed there is no fastest line to show, and a fixed text takes the line
    // instead.
    if (!(h.FastestLineSpeed > 0.0)) {
      Put(table, strip, line, label, Text(10482), kRateDefault);
    } else {
      const double radius = ShownLength(r, units, h.FastestLineRadius), speed = h.FastestLineSpeed;
      double ratio = 0.0;
      int32_t colour = kRateDefault, colour2 = kRateDefault;
      RateArmPathValues(r, radiusBit, radius, speedBit, speed, kFastestLineRowNumber, &ratio, &colour, &colour2);
      Put(table, strip, line, label, PairText(units, radiusBit, radius, speedBit, speed), Shown(mask, colour));
    }
  }
  // 5. The largest entry path radius and its speed.
  if (extra & (kJHUD2R1MaxRadius | kJHUD2R1MaxSpeed)) {
    const bool radiusBit = extra & kJHUD2R1MaxRadius, speedBit = extra & kJHUD2R1MaxSpeed;
    const std::u16string label = Label(labels, Text(radiusBit && speedBit ? 10826 : radiusBit ? 10821 : 10825));
    // This radius is read in drawing units. ShownLength converts it for display, while the speed
    // is derived from the unconverted value.
    const double held = arm->EntryIntersect.Flare.Radius;
    if (!(held > 0.0)) {
      Put(table, strip, line, label, u" N/A ", kRateDefault);
    } else {
      const double radius = ShownLength(r, units, held), speed = ConvertRadiusToDisplaySpeed(r, held);
      // These values are not rated against the standard and keep the default colour.
      Put(table, strip, line, label, PairText(units, radiusBit, radius, speedBit, speed), kRateDefault);
    }
  }
  // 6. Deflection.
  if (extra & kJHUD2Deflection) {
    const double value = ShownLength(r, units, arm->Deflection);
    int32_t colour = kRateDefault;
    RateDeflection(r, units, value, &colour);
    Put(table, strip, line, Label(labels, Text(11528)), WFormatString(u"%.2f %ls", value, units.lengthText),
        Shown(mask, colour));
  }
  // 7. The capacity-model inputs.
  if (mask & JHUD_CapacityGeometry) {
    const CapacityInputs c = CapacityInputsOf(r, arm);
    // The values the junction's own warning list names (PostSuspectCapacityWarnings) are outlined.
    const uint32_t suspect = SuspectCapacityValues(arm);
    // One entry per input, in the order of the labels in strip 0. The kind selects unit and number
    // of decimals; suspect adds an outline without changing the colour.
    const struct {
      int32_t textID;
      double value;
      int32_t kind;  // 0 length, 1 angle, 2 grade
      bool suspect;
    } rows[] = {{11298, c.E, 0, false},   {11297, c.V, 0, false},  {10809, c.VM, 0, false},
                {10175, c.D, 0, false},   {10819, c.L, 0, false},  {10820, c.LM, 0, false},
                {11300, c.R, 0, (suspect & SUSPECT_EntryRadius) != 0},   {10810, c.Dist, 0, false},
                {10811, c.K, 0, false},   {10812, c.G50, 2, false},
                {11301, c.PHI, 1, (suspect & (SUSPECT_EntryAngleUnmeasured | SUSPECT_EntryAngleOtherMethod)) != 0}};
    for (const auto &row : rows) {
      // The label is put into the value text itself and Put gets an empty label, so label and
      // value form one string.
      const std::u16string prefix = Label(labels, Text(row.textID));
      std::u16string value;
      int32_t colour = kRateDefault;
      if (row.kind == 0) {
        // The inputs are in metres, so they pass through internal units on the way: 3.65 m with a
        // foot of 304800 units gives 3650000 / 304800 = 11.975.
        value = WFormatString(u"%ls%.3f %ls", prefix.c_str(), row.value * kMetre / units.length, units.lengthText);
      } else if (row.kind == 1) {
        value = WFormatString(u"%ls%.1f %ls", prefix.c_str(), row.value * kDegree / units.angle, units.angleText);
        // An angle found by the fallback method is shown in the outside colour, unless rating
        // colours are switched off.
        if (arm->Flags & kArmConflictMethodFallback) colour = Shown(mask, kRateOutside);
      } else {
        value = WFormatString(u"%ls%.1f %ls", prefix.c_str(), row.value, u"%");
      }
      cHeadUpDisplayCell *cell = Put(table, strip, line, {}, value, colour);
      if (row.suspect) cell->Flags |= HUDCELL_Highlight;
    }
  }
  // 8. The capacity program's results.
  AddArcadyResultRows(r, arm, table, strip, line, mask);
  return *line - first;
}

int32_t AddIslandDiameterRows(JunctionRoundabout *r, cHeadUpDisplay *table, int32_t strip, int32_t *line,
                              uint32_t mask) {
  if (!r || !table || !line) return 0;
  const int32_t first = *line;
  const bool labels = !(mask & JHUD_NoLabels);
  const DisplayUnits units = UnitsOf(r);
  // Same order as the diameter labels. The inscribed circle includes the kerb offset on both
  // sides. The apron width is added to the island's radius and then doubled: an island of 20 with
  // an apron of 2 gives 24.
  const struct {
    uint32_t bit;
    int32_t textID;
    double value;
  } rows[] = {{JHUD_InscribedDiameter, 11216, 2.0 * (r->InscribedCircleRadius() + r->CurbOffset)},
              {JHUD_IslandDiameter, 11215, r->CentreIslandDiameter},
              {JHUD_ApronDiameter, 10959, 2.0 * (r->CentreIslandDiameter / 2.0 + r->ApronWidth)}};
  for (const auto &row : rows)
    if (mask & row.bit)
      Put(table, strip, line, SpacedLabel(labels, Text(row.textID)),
          WFormatString(u"%.2f %ls", ShownLength(r, units, row.value), units.lengthText), kRateDefault);
  return *line - first;
}

int32_t AddArcadyResultRows(JunctionRoundabout *r, JunctionArm *arm, cHeadUpDisplay *table, int32_t strip,
                            int32_t *line, uint32_t mask) {
  if (!r || !arm || !table || !line) return 0;
  const int32_t first = *line;
  const bool labels = !(mask & JHUD_NoLabels), emptyRows = mask & JHUD_EmptyResultRows;
  // Before any results exist, the rows are either left out or, with JHUD_EmptyResultRows, held
  // open by one blank line per chosen result bit.
  if (!HasCapacityResults(arm)) {
    if (!emptyRows) return 0;
    const int32_t rows = std::popcount(mask & (kJHUDResultBits | JHUD_Sequence));
    for (int32_t i = 0; i < rows; ++i) Put(table, strip, line, {}, {}, kRateDefault);
    return *line - first;
  }
  // During a drag the rows are dropped, even with empty rows asked for, unless the link is set to
  // send while dragging.
  if (IsJunctionBeingDragged(r) && !(JunctionCapacityLinkState() & kLinkStateSendWhileDragging)) return 0;
  const JunctionArmHUDValues &h = arm->HUDValues;
  auto label = [&](int32_t id) { return Label(labels, Text(id)); };
  // A colour of 0 in a result record means none was supplied, so the fallback applies.
  auto own = [](const JunctionHUDValue &v, int32_t fallback) { return v.Colour != 0 ? v.Colour : fallback; };
  auto empty = [&] { Put(table, strip, line, {}, {}, kRateDefault); };

  if (mask & JHUD_RFC) {
    if (r->ArcadyFlags & 0x200) {
      // The over-capacity flag outranks a colour supplied with the RFC.
      const int32_t colour = (CapacityResultState(arm) & kResultRed) ? kRateOutside : own(h.RFC, kRateInside);
      Put(table, strip, line, label(10862), WFormatString(u"%.3f", h.RFC.Value), Shown(mask, colour));
    } else if (emptyRows) {
      empty();
    }
  }
  if (mask & JHUD_LOS) {
    if (r->ArcadyFlags & 0x100) {
      const char16_t letter = h.LOS.DisplayText[0];
      // Used for a letter outside A to F; a colour supplied with the LOS still takes precedence
      // over the letter's.
      int32_t colour = 4;
      if (letter == u'A' || letter == u'B')
        colour = kRateInside;
      else if (letter == u'C' || letter == u'D')
        colour = kRateWarning;
      else if (letter == u'E' || letter == u'F')
        colour = kRateOutside;
      // The search for the terminator stops at the end of the array, so a text that fills it
      // completely is not read beyond its end.
      std::u16string text(h.LOS.DisplayText,
                          std::find(std::begin(h.LOS.DisplayText), std::end(h.LOS.DisplayText), u'\0'));
      Put(table, strip, line, label(10861), text, Shown(mask, own(h.LOS, colour)));
    } else if (emptyRows) {
      empty();
    }
  }
  if (mask & JHUD_Queue) {
    if (r->ArcadyFlags & 0x400)
      Put(table, strip, line, label(10863), WFormatString(u"%.2f", h.Queue.Value), Shown(mask, own(h.Queue, 5)));
    else if (emptyRows)
      empty();
  }
  if (mask & JHUD_Delay) {
    if (r->ArcadyFlags & 0x800) {
      cHeadUpDisplayCell *cell = Put(table, strip, line, label(10864), WFormatString(u"%.2f", h.Delay.Value),
                                     Shown(mask, own(h.Delay, 43)));
      // The bar takes the supplied percentage if it is positive, cut to a whole number. Otherwise
      // it takes a tenth of the delay without sign: 47.3 gives 4, and -47.3 also 4.
      cell->Value = h.Delay.PercentFill > 0.0 ? int32_t(h.Delay.PercentFill)
                                             : int32_t(std::fabs(std::trunc(h.Delay.Value / 10.0)));
      // Marks the cell's Value as set, since a value of 0 is possible and could not be told from
      // none.
      cell->Flags |= HUDCELL_HasValue;
    } else if (emptyRows) {
      empty();
    }
  }
  if (mask & JHUD_Sequence) {
    int32_t current = 0, total = 0;
    CapacitySequence(r, &current, &total);
    Put(table, strip, line, label(10860), WFormatString(u"%d/%d", current, total), 9);
  }
  return *line - first;
}

int32_t FillArmHeadUpDisplay(JunctionRoundabout *r, JunctionArm *arm) {
  if (!r || !arm) return -1;
  // The arm's table has no label strip, so labels are turned back on whatever the junction's flags
  // say.
  const uint32_t mask = r->HUDData.Flags & ~uint32_t(JHUD_NoLabels);
  // Tables switched off and arms that are deleted or have no entry return 1 with the table left as
  // it was.
  if (!(mask & JHUD_On) || !(mask & kJHUDRowBits) || (arm->Flags & kArmHasNoTable)) return 1;
  cHeadUpDisplay &table = arm->HUD;
  PrepareTable(r, &table);
  double zoom = table.ZoomLevel;
  // Without a zoom of its own the arm's table follows the junction table's, and failing that uses
  // 100 percent.
  if (!(zoom > 0.0)) zoom = r->HUDData.Display.ZoomLevel > 0.0 ? r->HUDData.Display.ZoomLevel : kZoomDefault;
  zoom = LayoutZoom(zoom);
  // The clamped zoom is written back only if the arm has its own. Storing it otherwise would cut
  // the arm loose from later changes to the junction table's zoom.
  if (table.ZoomLevel > 0.0) table.ZoomLevel = zoom;
  const double f = JunctionUnitFactor(r), step = kRowStep * f * zoom / 100.0;

  int32_t line = 0;
  FillArmHeadUpDisplayColumn(r, arm, &table, 0, &line, mask, r->HUDData.Flags2);
  if (mask & kJHUDDiameterBits) AddIslandDiameterRows(r, &table, 0, &line, mask);

  if (!(table.HudFlags & HUD_MovedByGrip)) {
    const int32_t rows = CountHeadUpDisplayRows(r, mask, r->HUDData.Flags2);
    const bool slip = arm->HasSlipLanes();
    const double width = arm->RoadApproachLanes * arm->RoadApproachLaneWidth + SlipLaneWidth(arm);
    // Grows with the table so that a longer one stands further out. Ten rows of 1.5 m, no slip
    // lane and a width of 7.3 m give 10 * 1.5 * 1.2 + 7.3 = 25.3 m.
    const double distance = rows * step * (slip ? 1.5 : 1.2) + width;
    const double direction = arm->RotationAngle + (slip ? kSlipLaneTurn : 0.0);
    sPoint from = arm->EntryIntersect.ReferencePoint[0];
    // An entry reference point at exactly 0, 0 is taken as not set, and the arm's intersection
    // point is used.
    if (from.x == 0.0 && from.y == 0.0) from = arm->IntersectPoint;
    const sPoint anchor{from.x + distance * std::cos(direction), from.y + distance * std::sin(direction), from.z};
    table.SetLocation(&anchor);
    // A first layout is needed here because MoveTableOffArmRoad measures the table's frame.
    if (LayOut(r, &table, zoom)) MoveTableOffArmRoad(r, arm, &table, step);
  }
  // The leader reaches the entry's outer edge, or its inner edge for a table close in.
  const double inscribedDiameter = 2.0 * r->InscribedCircleRadius();
  // The limit is 1.5 diameters from the centre: 60 for a radius of 20. It is tested after the
  // placement above, on the table's final location.
  const bool near = Distance2D(&table.Location, &r->Location) < 1.5 * inscribedDiameter;
  const sPLine &edge = near ? arm->CalculatedEntry.InnerDefinitionLine : arm->CalculatedEntry.OuterDefinitionLine;
  sPoint nearest{};
  // Without a nearest point on the edge the leader is switched off rather than drawn to the zero
  // point.
  if (MinDistanceTosPLine(&edge, &table.Location, &nearest, nullptr, nullptr, nullptr, nullptr) == 1)
    table.SetLeaderLine(true, &nearest, -1.0, 0);
  else
    table.SetLeaderLine(false, nullptr, -1.0, 0);
  // Laid out once more, as the location may have been shifted and the leader has just been set.
  if (!LayOut(r, &table, zoom)) return -1;
  // A table laid out is drawn (as the junction table is).
  table.DisplayFlags |= HUDDISPLAY_Visible;
  return 1;
}

// Works out the number of lines from the bits alone, without filling a table; FillArmHeadUpDisplay
// uses it to decide how far out to place one.
int32_t CountHeadUpDisplayRows(const Junction *junction, uint32_t mask, uint32_t extra) {
  if (!junction) return 0;
  const JunctionRoundabout *r = AsRoundabout(junction);
  // Other junction types have no delivered results, so their result rows count only when empty
  // rows are asked for.
  const uint32_t delivered = r ? r->ArcadyFlags : 0;
  int32_t rows = 0;
  const std::pair<uint32_t, uint32_t> kinds[] = {
      {JHUD_LOS, 0x100}, {JHUD_RFC, 0x200}, {JHUD_Queue, 0x400}, {JHUD_Delay, 0x800}};
  for (const auto &[bit, kind] : kinds)
    if ((mask & bit) && ((mask & JHUD_EmptyResultRows) || (delivered & kind))) ++rows;
  if ((mask & JHUD_Sequence) && (mask & kJHUDResultBits)) ++rows;
  if (mask & JHUD_JunctionName) ++rows;
  if (mask & JHUD_ArmName) ++rows;
  // A radius and speed of the same path share a line, so either bit or both add one.
  for (const JunctionPathRadiusRow &row : kJunctionPathRadiusRows)
    if (mask & (row.RadiusBit | row.SpeedBit)) ++rows;
  if (mask & kFastestLineBits) ++rows;
  // Replaced by the full set of diameter bits when the capacity inputs are on, so diameters also
  // chosen singly are not counted twice.
  uint32_t diameters = mask & kJHUDDiameterBits;
  if (mask & JHUD_CapacityGeometry) {
    rows += 12;
    diameters = kJHUDDiameterBits;
  }
  rows += std::popcount(diameters);
  if (extra & (kJHUD2R1MaxRadius | kJHUD2R1MaxSpeed)) ++rows;
  if (extra & kJHUD2Deflection) ++rows;
  return rows;
}

int32_t RateDesignValue(const Junction *junction, double value, bool speed, const DesignStandardsValue *standard,
                        double *ratio, int32_t *colour, int32_t *colour2) {
  // The ratio is value / max when there is a maximum and stays 0 with a minimum alone, except that
  // a value below the minimum sets it to 1. The return value is 1 if there was at least one limit
  // to rate against.
  double r = 0.0;
  int32_t c = kRateDefault;
  if (colour2) *colour2 = kRateDefault;
  int32_t result = 0;
  if (standard) {
    const DisplayUnits units = UnitsOf(junction);
    // The value must come in reporting units; the limits are scaled to match, with the speed or
    // the length factor.
    const double scale = 1.0 / (speed ? units.speed : units.length);
    const bool hasMin = standard->ValueBits & DSV_Min, hasMax = standard->ValueBits & DSV_Max;
    const double min = standard->MinValue * scale, max = standard->MaxValue * scale;
    const bool banded = standard->ValueBits & DSV_Default;
    // DefaultValue holds thousandths of a fraction, so 100 means a warning band of 10 percent. The
    // clamp keeps the band between 0 and 100 percent.
    const double p = banded ? std::clamp(100.0 * standard->DefaultValue / 1000.0, 0.0, 100.0) : 0.0;
    bool done = false;
    if (hasMax) {
      // A maximum of zero would divide by zero, so the ratio stays 0.
      r = max != 0.0 ? value / max : 0.0;
      // Above the maximum the rating is final, and the minimum is not looked at.
      if (value > max) {
        c = kRateOutside;
        done = true;
      } else {
        // With a maximum of 50 and a band of 10 percent, values above 45 and up to 50 get the
        // warning colour.
        c = banded && value > (100.0 - p) / 100.0 * max ? kRateWarning : kRateInside;
      }
    }
    if (hasMin && !done) {
      if (value < min) {
        c = kRateOutside;
        r = 1.0;
      } else if (banded && value < (1.0 + p / 100.0) * min) {
        // With a minimum of 20 and a band of 10 percent, values from 20 to below 22 get the
        // warning colour, even if the maximum had rated them inside.
        c = kRateWarning;
      } else if (c == kRateDefault) {
        c = kRateInside;
      }
    }
    result = hasMin || hasMax ? 1 : 0;
  }
  if (ratio) *ratio = r;
  if (colour) *colour = c;
  return result;
}

// Copies the standard's value for one path and puts the junction's own warning band in it. The
// output is cleared first, so a false return leaves an empty value with no limits.
bool GetPathStandardValue(const Junction *junction, int32_t rowNumber, bool speed, DesignStandardsValue *out) {
  if (!out) return false;
  *out = DesignStandardsValue{};
  const RoundaboutDesignStandard *standard = RoundaboutStandard(junction);
  const JunctionRoundabout *r = AsRoundabout(junction);
  if (!standard || !r) return false;
  const RoundaboutVehiclePathsDesign &v = standard->VehiclePaths;
  const DesignStandardsValue *value = nullptr;
  // The numbers are those of kJunctionPathRadiusRows, plus the fastest line's; any other number is
  // refused before it can index the percentage arrays below.
  switch (rowNumber) {
    case 1: value = speed ? &v.EntryTurnSpeed : &v.EntryTurnRadius; break;
    case 2: value = speed ? &v.Turn180Speed : &v.Turn180Radius; break;
    case 3: value = speed ? &v.ExitTurnSpeed : &v.ExitTurnRadius; break;
    case 4: value = speed ? &v.Turn270Speed : &v.Turn270Radius; break;
    case 5: value = speed ? &v.Turn90Speed : &v.Turn90Radius; break;
    case kFastestLineRowNumber: value = speed ? &v.FastestLineSpeed : &v.FastestLineRadius; break;
    default: return false;
  }
  *out = *value;
  const double percentage = (speed ? r->SpeedWarningPercentage : r->RadiusWarningPercentage)[rowNumber];
  if (percentage > 0.0) {
    // Stored as thousandths, the form RateDesignValue reads: 0.15 becomes 150, a band of 15
    // percent.
    out->DefaultValue = int32_t(std::lround(1000.0 * percentage));
    out->ValueBits |= DSV_Default;
  } else {
    // Without a positive percentage the band is removed, even if the standard brought a default
    // value of its own.
    out->DefaultValue = 0;
    out->ValueBits &= ~uint32_t(DSV_Default);
  }
  return true;
}

bool RateArmPathValues(const Junction *junction, bool radiusFlag, double radius, bool speedFlag, double speed,
                       int32_t rowNumber, double *ratio, int32_t *colour, int32_t *colour2) {
  double bestRatio = 0.0;
  int32_t bestColour = kRateDefault, bestColour2 = kRateDefault;
  bool rated = false;
  // Reused for both lookups, which is fine because GetPathStandardValue clears it each time.
  DesignStandardsValue value{};
  if (radiusFlag && GetPathStandardValue(junction, rowNumber, false, &value) &&
      RateDesignValue(junction, radius, false, &value, &bestRatio, &bestColour, &bestColour2) == 1)
    rated = true;
  if (speedFlag && GetPathStandardValue(junction, rowNumber, true, &value)) {
    double r = 0.0;
    int32_t c = kRateDefault, c2 = kRateDefault;
    if (RateDesignValue(junction, speed, true, &value, &r, &c, &c2) == 1) {
      // The higher ratio decides, and a tie keeps the radius. A radius of 30 against a maximum of
      // 50 gives 0.6, a speed of 45 against 40 gives 1.125, so the speed's outside colour is
      // shown.
      if (!rated || r > bestRatio) {
        bestRatio = r;
        bestColour = c;
        bestColour2 = c2;
      }
      rated = true;
    }
  }
  // If neither value could be rated, the outputs are reset to 0 and the default colour, and false
  // is returned.
  if (ratio) *ratio = rated ? bestRatio : 0.0;
  if (colour) *colour = rated ? bestColour : kRateDefault;
  if (colour2) *colour2 = rated ? bestColour2 : kRateDefault;
  return rated;
}
