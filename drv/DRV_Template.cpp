/*
** Vehicle turning templates: options, standards, notes and the flow of one template (see DRV_Template.h).
*/
#include "drv/DRV_Template.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_TemplateTurns.h"
#include "dwg/DWG_DWGENTS.h"
#include "general/GEN_NUMBERS.h"
#include "inc/GlobalVariables.h"
#include "inc/WaypointAttribute.h"
#include "platform/win/WinClock.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Prepares the settings of a vehicle turning template, runs the drawing of one and writes the
// notes that describe it. Default options are filled from the drawing settings; for a design
// standard, a band picked by vehicle length then overrides a working copy of them.
// CreateTemplateForVehicle makes a temporary path, places the vehicle at its start, draws the
// selected turns and then the steps that need their results. The drawing steps share that path and
// the points and radii the turns give back. Title and notes end in the view's plot settings, where
// the title block reads them.
const TemplateStandard kTemplateStandards[5] = {
    {1, 1, 10149, 10150},
    {2, 256, 10151, 10151},
    {3, 256, 10152, 10152},
    {4, 256, 10153, 10153},
    {0, 0, 0, 0},
};

// Lengths are in database units, 1000000 to the metre, and a bound of 0 is open. Rows of one
// standard run by rising length, each lower bound repeating the previous upper bound, so a new row
// must leave no gap. With factor 1, a length of 18000000 under standard 3 takes the third row: a
// 120 degree turn and a kerb offset of 1.2 m.
const TemplateStandardBand kTemplateStandardBands[13] = {
    {2, 0, 0, 10000000, 270, 12500000, 5300000, 0},
    {3, 0, 17000000, 10000000, 270, 12500000, 5300000, 800000},
    {3, 17000000, 20000000, 10000000, 120, 12500000, 5300000, 1200000},
    {3, 20000000, 23000000, 10000000, 120, 14500000, 6500000, 1400000},
    {3, 23000000, 27000000, 10000000, 120, 16500000, 7500000, 1700000},
    {3, 27000000, 0, 10000000, 120, 16500000, 7500000, 1700000},
    {4, 0, 17500000, 10000000, 270, 12500000, 5300000, 800000},
    {4, 17500000, 20000000, 10000000, 120, 12500000, 5300000, 1100000},
    {4, 20000000, 23000000, 10000000, 120, 14000000, 6500000, 1400000},
    {4, 23000000, 25000000, 10000000, 120, 14000000, 6000000, 1400000},
    {4, 25000000, 27000000, 10000000, 120, 14000000, 5000000, 1400000},
    {4, 27000000, 0, 10000000, 120, 14000000, 5000000, 1400000},
    {0, 0, 0, 0, 0, 0, 0, 0},
};

namespace {

constexpr double kMetre = 1000000.0;  // database units
// A band replaces the caller's drawing flags with this set before adding its own, so flags the
// user chose do not survive a band.
constexpr uint32_t kStandardFlags = 0x1B;
constexpr DWORD kClosingPause = 1000;  // milliseconds the dialog stays after a template
constexpr int32_t kSentenceChars = 2048;
constexpr int32_t kRefusedTextID = 10702;
constexpr uint32_t kErrorIcon = MB_ICONERROR;

// A length of metres in the drawing's units; unset without the drawing's unit.
TemplateLength Metres(const DrawingSettings *s, double metres) {
  ScalingUnitDetails *unit = s->DrawingUnits;
  // The null unit matters later: Convert refuses such a length, so a band can neither fill it nor
  // raise its flag. With a unit factor of 1000, 10 metres become 10 * 1000000 / 1000 = 10000.
  if (!unit || unit->Factor == 0.0) return TemplateLength{nullptr, 0.0};
  return TemplateLength{unit, metres * kMetre / unit->Factor};
}

// A band value in database units into the option's own unit: only when the value is not 0 and the
// unit is set.
bool Convert(TemplateLength *length, int32_t value) {
  // On false the length keeps its old value, and callers use the result to decide whether to raise
  // the matching drawing flag. A value of 12500000 with a unit factor of 1000 gives 12500.
  if (value == 0 || !length->Unit || length->Unit->Factor == 0.0) return false;
  length->Value = double(value) / length->Unit->Factor;
  return true;
}

std::u16string UnitText(const ScalingUnitDetails *unit) {
  char16_t text[32] = u"";
  GetUnitAbbreviation(unit, text, 32);
  return text;
}
std::u16string Number(double value, int32_t decimals = 2) {
  char16_t text[64];
  // The result is copied into the returned string before the local buffer goes out of scope.
  return FormatDouble(value, 0, decimals, 0, text, 64);
}

// The text of id with up to two arguments, preceded by two blanks.
std::u16string Sentence(uint32_t id, const std::u16string &a1 = {}, const std::u16string &a2 = {}) {
  char16_t text[kSentenceChars];
  GetPNCoreString(id, text, int32_t(sizeof text), a1.c_str(), a2.c_str(), nullptr, nullptr);
  // The blanks let callers append sentences without separators. They do not widen the title block,
  // since its wrapping splits at blanks and drops empty words.
  return std::u16string(u"  ") + text;
}
std::u16string Text(uint32_t id, const std::u16string &a1 = {}) {
  char16_t text[kSentenceChars];
  GetPNCoreString(id, text, int32_t(sizeof text), a1.c_str(), nullptr, nullptr, nullptr);
  return text;
}
std::u16string LengthSentence(uint32_t id, const TemplateLength &l) { return Sentence(id, Number(l.Value), UnitText(l.Unit)); }

// The output file: the data folder followed by text 10480.
void DefaultOutputFile(char16_t *file) {
  char16_t folder[kTemplateOutputFileChars] = u"";
  if (GetMyOstraneDataFolder(folder, kTemplateOutputFileChars) != 1 && gGlobals)
    WStrCpy(folder, kTemplateOutputFileChars, gGlobals->UserDataFolder);
  std::u16string path = folder;
  // An empty folder gets no separator, so the bare file name stays relative instead of pointing at
  // the root.
  if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
  path += Text(10480);
  WStrCpy(file, kTemplateOutputFileChars, path.c_str());
}

// Only ordinary front-steered vehicles can have a template.
bool TemplateVehicleAccepted(SpineVehicle *v) {
  // The order of the tests matters: the vehicle must exist and have at least one unit before unit
  // 0 is read.
  return v && (v->SpineVehicleCapability & 1) && v->SteeredSpineUnit == 0 && v->NumberOfSpines > 0 &&
         !SpineVehicleUnits(v)[0].RearSteered;
}

// The text height of a template of the vehicle.
double TemplateTextHeight(const SpineVehicle *v) {
  // Long vehicles scale by a sixth of the width, squat ones by a thirtieth. Width 2.4 and length
  // 12 give 0.4; width 3 and length 4 give 0.1, because 3 is more than half of 4.
  return v->OverallWidth <= v->OverallLength / 2.0 ? v->OverallWidth / 6.0 : v->OverallWidth / 30.0;
}

// Puts every unit at the start angle (0, or -pi/2 with the vertical start), resets the bogies that turn
// on their own and the steering, and lays the units out.
void PlaceTemplateStart(PathHeader *path, const TemplatePrinterOptions *o) {
  PathPoint *first = PathFirstPoint(path);
  if (!first) return;
  const double angle = o->VerticalStart ? -GEN_HALF_PI : 0.0;
  const int32_t units = PathUnitCount(path);
  UnitLocation *u = PathPointUnits(first);
  SpineUnit *spine = SpineVehicleUnits(path->SpineVehicle);
  // Runs to units inclusive, so one more location than there are spine units gets the angle; the
  // loop over the spine array below stops one earlier.
  for (int32_t i = 0; i <= units; ++i) u[i].Angle = angle;
  auto resets = [](int32_t type, int32_t classification) { return (type == -26 || type == -22) && classification == -1; };
  for (int32_t i = 0; i < units; ++i) {
    // Bogies of other types or classifications keep the angle they have; only the matching ones
    // are turned with their unit.
    if (resets(spine[i].AxleTypeFront, spine[i].AxleClassificationFront)) u[i].FrontBogieAngle = angle;
    if (resets(spine[i].AxleTypeRear, spine[i].AxleClassificationRear)) u[i].RearBogieAngle = angle;
  }
  first->PhysicalSteeringAngle = first->VirtualSteeringAngle = first->VirtualSecondarySteeringAngle = 0.0;
  // Must come last: the positions are worked out from the angles set above.
  CalculateSpinePointsFromAngles(path, first, 1);
}

// A temporary path of the vehicle in the options' drawing, drawn at scale (1 the drawing's own); null when
// it cannot be made.
PathHeader *TemplatePath(const TemplatePrinterOptions *o, ObjectMapEntry *vehicle, double scale) {
  PathHeader *path = nullptr;
  DrawingSettings *s = o->Settings;
  // The path belongs to the caller, who has to drop it on every exit.
  if (CreatePath(1, 0, scale, 0, s ? s->DwgDatabase : nullptr, &path) != 1 || !path) {
    DropPath(&path);
    return nullptr;
  }
  path->Silent = 1;
  // A vehicle that cannot be loaded ends here too, and the return below relies on DropPath
  // clearing the pointer.
  if (SetPathVehicle(path, vehicle->General.Library, vehicle->General.ID) != 1 || !path->SpineVehicle) DropPath(&path);
  return path;
}

// The vehicle drawn once more beside the template at the vehicle drawing scale, outlines only.
void DrawTemplateVehicleBeside(const TemplatePrinterOptions *o, DwgEntity *target, PathHeader *path,
                               ObjectMapEntry *vehicle) {
  PathHeader *drawn = path, *scaled = nullptr;
  // At scale 1, or a scale that is not positive, the template's own path is borrowed and moved;
  // otherwise a second path is made, which this method has to drop itself.
  if (o->VehicleScale != 1.0 && o->VehicleScale > 0.0) {
    scaled = TemplatePath(o, vehicle, o->VehicleScale);
    if (!scaled) return;
    PlaceTemplateStart(scaled, o);
    drawn = scaled;
  }
  // The extents are taken from what the target already holds, so this drawing has to follow all
  // the other template steps.
  double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
  if (LinkedList *list = DwgEntityList(target))
    CalcDwgEntityListExtents(static_cast<DwgEntity *>(list->Head), kDwgExtentsDepth, &minX, &minY, &maxX, &maxY);
  const double length = drawn->SpineVehicle->OverallLength;
  // The side follows the turn. For a horizontal right turn with x from 0 to 30 and a vehicle 6
  // long, the vehicle is put at 30 + 2 * 30 + 6 = 96.
  const double width = maxX - minX, side = o->TurnLeft ? -1.0 : 1.0;
  PathPoint *first = PathFirstPoint(drawn);
  if (!first) {
    if (scaled) DropPath(&scaled);
    return;
  }
  UnitLocation &u = PathPointUnits(first)[0];
  // Clear of the template: beyond it along x for a horizontal start, below it for a vertical one.
  if (o->VerticalStart) u.Point = sPoint{(minX + maxX) / 2.0 + side * width, minY - length, 0.0};
  else u.Point = sPoint{(side > 0 ? maxX : minX) + side * (2.0 * width + length), (minY + maxY) / 2.0, 0.0};
  CalculateSpinePointsFromAngles(drawn, first, 1);
  DrawTemplateStartVehicle(drawn, target);
  // The path may be the borrowed one, so its first unit goes back to the origin and is laid out
  // again before the caller goes on.
  u.Point = sPoint{0.0, 0.0, 0.0};
  CalculateSpinePointsFromAngles(drawn, first, 1);
  if (scaled) DropPath(&scaled);
}

// The note of a turn of `asked` degrees that stopped after `turned` degrees, with the reason the point's
// error bits give.
std::u16string StoppedTurnNote(double asked, double turned, uint32_t bits) {
  // The order is the priority, as only the first matching bit is reported: bits 5 (4 and 1) give
  // text 10082, not 10080. No matching bit leaves out the bracketed reason.
  constexpr std::pair<uint32_t, uint32_t> kReasons[] = {{4, 10082}, {1, 10080}, {2, 10081}, {8, 10083}, {16, 10086}};
  std::u16string reason;
  for (const auto &[bit, text] : kReasons)
    if (bits & bit) {
      reason = Text(text);
      break;
    }
  // A negative angle is shown as 0. A 90 degree turn that ended at 62.4 reads "The 90deg turn
  // stops after 62deg".
  std::u16string note = u"  The " + Number(asked, 0) + u"deg turn stops after " + Number(std::max(0.0, turned), 0) + u"deg";
  if (!reason.empty()) note += u" (" + reason + u")";
  return note + u".";
}

// The usage way-point of a made template.
void SendTemplateWayPoint(ObjectMapEntry *vehicle) {
  WaypointAttribute attributes[2] = {};
  const auto *row = static_cast<const Vehicle *>(vehicle->Object);
  attributes[0] = WaypointTextAttribute(u"KPN.STANDARD", row && row->General.Source ? sCharPtr(row->General.Source) : u"");
  attributes[1] = WaypointTextAttribute(u"KPN.OBJTYPE", u"Vehicle");
  LogDesktopAnalyticsWayPoint(u"KPN.CREATEENTITY", u"KPN.CREATEENTITY_STATE", attributes, 2);
}

// Opens the please-wait dialog of a run of templates over the host's document window.
void OpenTemplateDialog(const std::u16string &name, int32_t counter, int32_t templates, int32_t steps) {
  std::u16string text = name;
  // A single template shows only its name. The counter is zero-based, so the page text gets
  // counter + 1.
  if (templates >= 2) {
    char16_t page[256];
    char16_t at[16], of[16];
    GetPNCoreString(10666, page, int32_t(sizeof page), FormatLong(counter + 1, at, 16), FormatLong(templates, of, 16),
                    nullptr, nullptr);
    text = std::u16string(page) + u" : " + name;
  }
  // The bar spans the whole run, not one template: with 3 templates of 6 steps the range is 18 and
  // the second template starts at 6.
  ShowPleaseWaitDialog(GetHostDocumentWindow(), Text(10477).c_str(), text.c_str(), templates * steps);
  UpdatePleaseWaitDialog(counter * steps);
}

}  // namespace

int32_t GetDefaultTemplateOptions(TemplatePrinterOptions *o, DrawingSettings *s) {
  if (!o || !s) return -1;
  // Fields not set below stay 0, including LimitByRadius, so by default no radius limit applies.
  std::memset(static_cast<void *>(o), 0, sizeof *o);
  o->Standard = 1;
  o->Settings = s;
  o->Index = -1;
  DefaultOutputFile(o->OutputFile);
  o->DrawingUnits = o->SecondDrawingUnits = TemplateLength{s->DrawingUnits, s->UnitsPerDrawingUnit};
  o->LimitingRadius = Metres(s, 10.0);
  const PathModel &model = s->DefaultModelSettings;
  o->RadiusBasis = model.LimitSteeringRadiusBasis;
  // Bit i selects TurningAngles[i]. 63 sets bits 0 to 5, and the loop below gives entry i the
  // angle 30 * (i + 1), so bit 2 stands for 90 degrees.
  o->AngleMask = 63;
  o->Count = 4;
  for (int32_t i = 0; i < kTemplateAngles; ++i) o->TurningAngles[i] = 30.0 * (i + 1);
  const SteeringAndPathUnitOffsetDetails &forward = model.SteeringAndPathUnitOffset[0];
  o->SteeringMode = forward.SelectedMode;
  o->Speed = forward.SpeedInUnits;
  o->SpeedUnit = forward.SpeedUnits;
  o->LockToLockDistance = forward.LtoLDistanceInUnits;
  o->LockToLockUnit = forward.LtoLUnits;
  o->DrawingFlags = 0x33;
  o->OutlineInterval = o->KerbOffset = Metres(s, 0.3);
  o->ApproachLength = Metres(s, 10.0);
  o->OuterCircleRadius = Metres(s, 12.5);
  o->InnerCircleRadius = Metres(s, 5.3);
  o->VehicleScale = 0.5;
  // Overturns count in the notes only above 0, so these negative defaults leave their sentences
  // out.
  o->SideOverturn = o->ExitOverturn = Metres(s, -1.0);
  o->MaxOverturnAngle = 45.0;
  return 1;
}

int32_t GetTemplateStandardsPtr(const TemplateStandard **table) {
  if (!table) return -1;
  *table = kTemplateStandards;
  return 1;
}

const TemplateStandardBand *FindTemplateStandardBand(int32_t standard, double overallLength, double factor) {
  // A factor of 0 would turn every bound into 0, so it is taken as 1.
  if (factor == 0.0) factor = 1.0;
  for (const TemplateStandardBand *b = kTemplateStandardBands; b->Standard != 0; ++b) {
    if (b->Standard != standard) continue;
    if (b->LowerBound != 0 && overallLength < b->LowerBound * factor) continue;
    // The upper bound is exclusive and the lower inclusive: exactly 20 m under standard 3 falls in
    // the 20 to 23 m row, not the one before.
    if (b->UpperBound != 0 && !(overallLength < b->UpperBound * factor)) continue;
    return b;
  }
  return nullptr;
}

void ApplyTemplateStandardBand(TemplatePrinterOptions *o, const TemplateStandardBand *b) {
  if (!o || !b) return;
  // Only entry 0 is drawn, so its angle is replaced and the other entries no longer matter.
  o->AngleMask = 1;
  o->TurningAngles[0] = b->TurningAngle;
  o->DrawingFlags = kStandardFlags;
  if (Convert(&o->OuterCircleRadius, b->OuterRadius)) {
    o->DrawingFlags |= TEMPLATE_OuterCircle;
    o->LimitByRadius = 1;
    o->RadiusBasis = -5;
    // The limit may have no unit yet and then borrows the circle's. If it has one, the radius is
    // converted separately, as the two units can differ: 12.5 in metres beside 12500 in
    // millimetres.
    if (!o->LimitingRadius.Unit) o->LimitingRadius.Unit = o->OuterCircleRadius.Unit;
    Convert(&o->LimitingRadius, b->OuterRadius);
  }
  // Where the row holds 0, as the kerb offset of standard 2 does, the option keeps its value and
  // no flag is added.
  if (Convert(&o->ApproachLength, b->ApproachLength)) o->DrawingFlags |= TEMPLATE_Approach;
  if (Convert(&o->InnerCircleRadius, b->InnerRadius)) o->DrawingFlags |= TEMPLATE_InnerCircle;
  if (Convert(&o->KerbOffset, b->KerbOffset)) o->DrawingFlags |= TEMPLATE_Kerb;
}

std::u16string TemplateSettingsNotes(const TemplatePrinterOptions *o) {
  std::u16string notes;
  if (!o) return notes;
  // Exactly one steering sentence is chosen; a mode above 3 adds none.
  if (o->SteeringMode < 1) notes += Sentence(10467);
  else if (o->SteeringMode == 1) notes += Sentence(10468, Number(o->Speed), UnitText(o->SpeedUnit));
  else if (o->SteeringMode == 2) notes += Sentence(10469, Number(o->LockToLockDistance), UnitText(o->LockToLockUnit));
  else if (o->SteeringMode == 3) notes += Sentence(10470);
  // The text number comes from the basis: -1 gives 10472 and -5, which a band sets, gives 10476. A
  // basis outside -5 to -1 adds no sentence, so new bases need texts in the same sequence.
  if (!o->LimitByRadius) notes += Sentence(10471);
  else if (o->RadiusBasis <= -1 && o->RadiusBasis >= -5) notes += LengthSentence(uint32_t(10471 - o->RadiusBasis), o->LimitingRadius);
  const bool side = TemplateLengthInDB(o->SideOverturn) > 0.0, exit = TemplateLengthInDB(o->ExitOverturn) > 0.0;
  if (side) notes += LengthSentence(10487, o->SideOverturn);
  if (exit) notes += LengthSentence(10488, o->ExitOverturn);
  // The angle limit is stated once, even when both overturns are set.
  if (side || exit) notes += Sentence(10489, Number(o->MaxOverturnAngle));
  if ((o->DrawingFlags & TEMPLATE_Kerb) && TemplateLengthInDB(o->KerbOffset) > 0.0) notes += LengthSentence(10816, o->KerbOffset);
  return notes;
}

std::u16string TemplateKickoutNotes(const TemplatePrinterOptions *o, const TemplateStandardBand *band, double kickout,
                                    double factor) {
  std::u16string notes;
  if (!o || kickout == 0.0) return notes;
  const std::u16string unit = UnitText(o->DrawingUnits.Unit);
  notes += Sentence(10154, Number(kickout) + unit);
  if (band && band->KerbOffset != 0) {
    // The band's offset is in database units and the kick-out in drawing units, so the factor
    // brings them together. At factor 0.000001 an offset of 1200000 allows 1.2; a kick-out of 1.3
    // takes text 10815, while exactly 1.2 counts as within and takes 10817.
    const double allowed = band->KerbOffset * factor;
    notes += u" " + Text(kickout > allowed ? 10815 : 10817, Number(allowed) + unit);
  }
  notes += u".";
  // This tests the kerb line actually drawn, which without a band comes from the user's offset,
  // not the standard's allowance.
  const double kerb = TemplateLengthInDB(o->KerbOffset) * factor;
  if ((o->DrawingFlags & TEMPLATE_Kerb) && kerb > 0.0 && kerb < kickout) notes += Sentence(10818);
  return notes;
}

int32_t CreateTemplateForVehicle(TemplatePrinterOptions *options, DwgEntityView *view, DwgEntityBlock *block,
                                 ObjectMapEntry *vehicle, int32_t *counter, int32_t templates,
                                 int32_t stepsPerTemplate, int32_t allowBoxes) {
  if (!options || !view || !vehicle || IsPleaseWaitDialogCancelling()) return -1;
  PathHeader *path = TemplatePath(options, vehicle, 1.0);
  if (!path) return -1;
  // From here on a path exists, so each early return has to drop it first.
  if (IsPleaseWaitDialogCancelling()) {
    DropPath(&path);
    return -1;
  }
  SpineVehicle *v = path->SpineVehicle;
  if (!TemplateVehicleAccepted(v)) {
    if (allowBoxes) DisplayCoreStringMsgBox(nullptr, kRefusedTextID, 0, kErrorIcon, nullptr, nullptr);
    DropPath(&path);
    return -1;
  }
  DwgEntity *target = block ? &block->Entity : &view->Entity;
  const double factor = TemplatePathFactor(path);
  // Works on a copy, so a band chosen for this vehicle does not leak into the caller's options and
  // the next vehicle of the run gets its own.
  TemplatePrinterOptions o = *options;
  const TemplateStandardBand *band = nullptr;
  if (o.Standard >= 2 && o.Standard <= 4) band = FindTemplateStandardBand(o.Standard, v->OverallLength, factor);
  if (band) ApplyTemplateStandardBand(&o, band);

  const std::u16string name = v->VehicleName;
  CopyTosChar(SCHAR_TAG, &view->PlotSettings.TitleLine1, name.c_str());
  std::u16string notes = TemplateSettingsNotes(&o);

  const int32_t done = counter ? *counter : 0;
  const bool dialog = templates > 0;
  if (dialog) OpenTemplateDialog(name, done, templates, stepsPerTemplate);

  PlaceTemplateStart(path, &o);
  DrawTemplateStartVehicle(path, target);
  const double h = TemplateTextHeight(v);
  // The widest selected turn is needed before any turn is drawn, since the turn centre is found
  // from it; angles not in the mask must not count.
  double largest = 0.0;
  for (int32_t i = 0; i < kTemplateAngles; ++i)
    if (o.AngleMask & (1u << i)) largest = std::max(largest, o.TurningAngles[i]);
  // These are handed by address to each turn and read afterwards by the kick-out, circle and
  // dimension steps, so they have to outlive the loop.
  sPoint centre{}, nearest{}, kick{};
  FindTemplateTurnCentre(&o, target, path, largest, &centre);
  int32_t progress = done * stepsPerTemplate;
  bool cancelled = false;
  double innerWheel = -1.0;
  std::u16string stops;
  for (int32_t i = 0; i < kTemplateAngles; ++i) {
    if (!(o.AngleMask & (1u << i))) continue;
    // Cancelling only leaves the loop. The notes, the dialog and the path are still dealt with
    // below, and what was already drawn stays in the target.
    if (IsPleaseWaitDialogCancelling()) {
      cancelled = true;
      break;
    }
    uint32_t stopped = 0;
    const double turned = DrawTemplateTurn(&o, target, path, o.TurningAngles[i], h, &kick, &centre, &nearest,
                                           &innerWheel, &stopped);
    if (turned < o.TurningAngles[i]) stops += StoppedTurnNote(o.TurningAngles[i], turned, stopped);
    if (dialog) UpdatePleaseWaitDialog(++progress);
  }
  // A turn the vehicle cannot complete is drawn to where it stopped, and the notes say so.
  notes += stops;
  if (!cancelled) {
    ClipTemplateToWindow(&o, target, path, &centre);
    DrawTemplateRadii(&o, target, path, h, largest, &centre, innerWheel);
    DrawTemplateKerb(&o, target, path);
    DrawTemplateCircles(&o, target, path, &centre, h);
    DrawTemplateCentreDimension(&o, target, path, &centre, h, &nearest);
    // DrawTemplateKickout fills this value, so it must run before the notes that report it.
    double kickout = 0.0;
    DrawTemplateKickout(&o, target, path, &kick, &kickout);
    notes += TemplateKickoutNotes(&o, band, kickout, factor);
    if (o.DrawingFlags & TEMPLATE_VehicleDrawing) DrawTemplateVehicleBeside(&o, target, path, vehicle);
  }
  // Written once all sentences are gathered. The title block wraps and sizes these notes, so it
  // has to be created after this call.
  CopyTosChar(SCHAR_TAG, &view->PlotSettings.Notes, notes.c_str());
  if (dialog) {
    // Blocks the calling thread for the whole pause, once per template when a dialog is shown.
    Sleep(kClosingPause);
    KillPleaseWaitDialog();
    SendTemplateWayPoint(vehicle);
  }
  DropPath(&path);
  if (cancelled) return -1;
  // Raised only on success. The next call reads it for its page number and its starting position
  // on the progress bar.
  if (counter) ++*counter;
  return 1;
}
