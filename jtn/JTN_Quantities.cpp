/*
** The quantities of a roundabout and their cost estimate (declared in jtn/JTN_Quantities.h).
*/
#include "jtn/JTN_Quantities.h"

#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_PolylineWalks.h"
#include "jtn/JTN_CALC.h"
#include "platform/win/WinLockHeld.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Measures the areas and kerb lengths of one roundabout into a table shared by the whole process,
// then lists that table as text with costs. CalculateJunctionQuantities fills the rows under the
// table lock in a fixed order, because the apron and blacktop rows are worked out from rows set
// before them. ReportJunctionQuantities measures first, runs the road-surface build when no kerb
// length came out and the surface is not current, measures again, and holds both locks until the
// last row is written.
constexpr double kPi = std::numbers::pi;
constexpr double kMillimetre = 1000.0;            // database units at factor 1
constexpr double kExtendedOffset = 1500.0 * 1000.0;  // 1.5 m
constexpr uint32_t kOutlineSkippedArms = 0x1403;  // deleted, failed, no entry, and bit value 0x1000
constexpr int32_t kLabelChars = 256;

struct QuantityLabel {
  uint32_t ID;
  int32_t Kind;
  int32_t TextID;
};
// FindLabel searches by ID, so the order here is free. A quantity left out of this table is
// labelled with its number and has kind 0.
constexpr QuantityLabel kLabels[] = {
    {QID_IslandArea, QUANTITY_Area, 10235},     {QID_IslandKerb, QUANTITY_Length, 10236},
    {QID_ApronArea, QUANTITY_Area, 10237},      {QID_ApronKerb, QUANTITY_Length, 10238},
    {QID_ArmIslandArea, QUANTITY_Area, 10146},  {QID_ArmIslandKerb, QUANTITY_Length, 10232},
    {QID_ArmOffsideArea, QUANTITY_Area, 10233}, {QID_ArmOffsideKerb, QUANTITY_Length, 10234},
    {QID_BlacktopArea, QUANTITY_Area, 10231},   {QID_NearsideKerb, QUANTITY_Length, 10230},
    {QID_TotalArea, QUANTITY_Area, 10229},      {QID_ExtendedArea, QUANTITY_Area, 10148},
    {QID_AverageElevationChange, QUANTITY_Elevation, 10147},
};

// The process's table, ending at a row with id 0.
JunctionQuantity gQuantities[] = {
    {QID_IslandArea, 0, 0.0},   {QID_IslandKerb, 0, 0.0},    {QID_ApronArea, 0, 0.0},
    {QID_ApronKerb, 0, 0.0},    {QID_ArmIslandArea, 0, 0.0}, {QID_ArmIslandKerb, 0, 0.0},
    {QID_ArmOffsideArea, 0, 0.0}, {QID_ArmOffsideKerb, 0, 0.0}, {QID_BlacktopArea, 0, 0.0},
    {QID_NearsideKerb, 0, 0.0}, {QID_TotalArea, 0, 0.0},     {QID_ExtendedArea, 0, 0.0},
    {QID_AverageElevationChange, 0, 0.0}, {0, 0, 0.0},
};

// A function-local static is constructed on the first call, so the lock exists whichever code asks
// for it first.
CRITICAL_SECTION &TableLock() {
  static OwnedLock lock;
  return lock.section;
}
CRITICAL_SECTION &ReportLock() {
  static OwnedLock lock;
  return lock.section;
}

// The report lock is re-entrant and would let the building thread in a second time; this flag
// turns such a nested report away with -1.
bool gReportBuilding = false;  // the report is inside the road-surface build it started
JunctionSurfaceBuild gSurfaceBuild = nullptr;

void SetAmount(uint32_t id, double amount) {
  if (JunctionQuantity *row = FindJunctionQuantity(id)) row->Amount = amount;
}
double Amount(uint32_t id) {
  const JunctionQuantity *row = FindJunctionQuantity(id);
  return row ? row->Amount : 0.0;
}

double Length(const sPLine &line) { return line.GetFirstVertex() ? sPLineLength(&line, nullptr) : 0.0; }

// The area of a line taken as closed, whether or not its flag says so.
double ClosedArea(const sPLine &line) {
  if (!line.GetFirstVertex()) return 0.0;
  // The work is done on a copy so that the Closed flag of the junction's own line stays as it is.
  // A failed copy or measurement counts as 0.
  sPLine copy;
  double area = 0.0;
  if (CopyListStructsPline(&copy, &line, __FILE__, __LINE__, false) == 1) {
    copy.Closed = 1;
    if (!PolylineArea(&copy, &area)) area = 0.0;
  }
  copy.Drop();
  return area;
}

const QuantityLabel *FindLabel(uint32_t id) {
  for (const QuantityLabel &label : kLabels)
    if (label.ID == id) return &label;
  return nullptr;
}

}  // namespace

void EnterJunctionQuantityTable() { EnterCriticalSection(&TableLock()); }
void LeaveJunctionQuantityTable() { LeaveCriticalSection(&TableLock()); }

JunctionQuantity *FindJunctionQuantity(uint32_t id) {
  if (id == 0) return nullptr;
  for (JunctionQuantity *row = gQuantities; row->ID != 0; ++row)
    if (row->ID == id) return row;
  return nullptr;
}

int32_t CalculateRoundaboutQuantities(Junction *junction) {
  if (!junction || junction->Type != JUNCTION_Roundabout) return -1;
  return CalculateJunctionQuantities(static_cast<JunctionRoundabout *>(junction));
}

// With an island diameter of 20 and an apron width of 2 in drawing units, the island gets area
// 314.16 and kerb 62.83. The apron edge lies at radius 12, so the apron gets 452.39 - 314.16 =
// 138.23 and kerb 75.40.
int32_t CalculateJunctionQuantities(JunctionRoundabout *r) {
  if (!r) return -1;
  Held table(TableLock());
  const double f = JunctionUnitFactor(r), half = r->CentreIslandDiameter / 2.0;
  SetAmount(QID_IslandArea, kPi * half * half);
  SetAmount(QID_IslandKerb, 2.0 * kPi * half);
  // An apron narrower than a millimetre is none: no apron area and no apron kerb.
  if (std::fabs(r->ApronWidth) > kMillimetre * f) {
    const double apron = half + r->ApronWidth;
    // Reads back the island area, which must therefore be set first.
    SetAmount(QID_ApronArea, kPi * apron * apron - Amount(QID_IslandArea));
    SetAmount(QID_ApronKerb, 2.0 * kPi * apron);
  } else {
    SetAmount(QID_ApronArea, 0.0);
    SetAmount(QID_ApronKerb, 0.0);
  }
  double islandArea = 0.0, islandKerb = 0.0, nearsideKerb = 0.0;
  bool anyArm = false;
  for (const JunctionArmSurfaceConstruction &slot : r->SurfaceConstruction.Arms) {
    if (!slot.Arm) continue;
    anyArm = true;
    for (const sPLine &line : slot.ArmConstructionSplitterIslandKerbLine) {
      islandKerb += Length(line);
      islandArea += ClosedArea(line);
    }
    for (const sPLine &line : slot.ArmConstructionSlipLaneIslandKerbLine) {
      islandKerb += Length(line);
      islandArea += ClosedArea(line);
    }
    // One line per slot is enough: it runs from this arm's entry kerb to the next arm's exit kerb.
    nearsideKerb += Length(slot.ArmConstructionOuterKerbLine);
  }
  SetAmount(QID_ArmIslandArea, islandArea);
  SetAmount(QID_ArmIslandKerb, islandKerb);
  SetAmount(QID_ArmOffsideArea, 0.0);
  SetAmount(QID_ArmOffsideKerb, 0.0);
  // The circle stands in when no slot holds an arm. Slots with arms but empty lines leave the sum
  // at 0, which is what ReportJunctionQuantities tests.
  if (!anyArm) nearsideKerb = 2.0 * kPi * (r->InscribedCircleRadius() + r->CurbOffset);
  SetAmount(QID_NearsideKerb, nearsideKerb);
  SetAmount(QID_TotalArea, OuterKerbArea(r, 0.0));
  // Must come after the five rows it reads. A total of 1256.64 with 50 of arm islands, 138.23 of
  // apron and 314.16 of island leaves 754.25.
  SetAmount(QID_BlacktopArea, Amount(QID_TotalArea) - Amount(QID_ArmOffsideArea) - Amount(QID_ArmIslandArea) -
                                  Amount(QID_ApronArea) - Amount(QID_IslandArea));
  // In a metre drawing, with factor 1e-6, the offset becomes 1.5.
  SetAmount(QID_ExtendedArea, OuterKerbArea(r, kExtendedOffset * f));
  SetAmount(QID_AverageElevationChange, 0.0);
  return 1;
}

double OuterKerbArea(Junction *junction, double offset) {
  if (!junction || junction->Type != JUNCTION_Roundabout) return 0.0;
  auto *r = static_cast<JunctionRoundabout *>(junction);
  const double radius = r->InscribedCircleRadius() + r->CurbOffset + offset;
  const double circle = kPi * radius * radius;
  JunctionArm *first = GetFirstArm(junction, kOutlineSkippedArms);
  if (!first) return circle;
  // The circle's radius has already been taken with the outward-positive offset, so the change of
  // sign reaches the kerb lines alone.
  if (junction->HostData.DrivingConvention == kDriveLeftHand) offset = -offset;
  sPLine outline;
  JunctionArm *arm = first;
  // The guard ends the walk even if GetNextArm does not come back to the first arm.
  for (int32_t guard = 0; arm && guard < kJunctionArmSlots; ++guard) {
    if (const JunctionArmSurfaceConstruction *slot = arm->ArmSurfaceConstruction(r)) {
      const sPLine *kerb = &slot->ArmConstructionOuterKerbLine;
      sPLine offsetKerb;
      // A kerb whose offset cannot be formed keeps its own line rather than leaving a gap in the outline.
      // The line is one arm's entry kerb followed by the next arm's exit kerb, which overrun each other
      // where they meet: the offset is taken without the spike that step back makes, which no offset
      // has (it stopped the walk, or in a millimetre drawing put a vertex kilometres off).
      if (offset != 0.0 && kerb->GetFirstVertex()) {
        if (CreateOffsetsPline(&offsetKerb, kerb, offset, true, false, true))
          kerb = &offsetKerb;
        else
          offsetKerb.Drop();
      }
      for (const sPLineVertex *v = kerb->GetFirstVertex(); v; v = v->NextVertex())
        outline.Add(v->Point.x, v->Point.y, v->Point.z, v->Bulge, v->Tag1, v->Tag2, nullptr);
      // Comes after the copy loop, because kerb may point at this line.
      offsetKerb.Drop();
    }
    arm = GetNextArm(junction, arm, kOutlineSkippedArms);
    if (arm == first) break;
  }
  // Arms whose kerb lines are not built yet leave no outline: the kerb circle stands for it.
  if (!outline.GetFirstVertex()) return circle;
  outline.Closed = 1;
  double area = 0.0;
  if (!PolylineArea(&outline, &area)) area = 0.0;
  outline.Drop();
  return area;
}

double GetJunctionQuantity(Junction *, uint32_t id, int32_t kind) {
  Held table(TableLock());
  const JunctionQuantity *row = FindJunctionQuantity(id);
  if (!row) return 0.0;
  switch (kind) {
    case QUANTITYREAD_Amount:
    case QUANTITYREAD_AmountToo: return row->Amount;
    case QUANTITYREAD_Rate: return double(row->Rate);
    case QUANTITYREAD_Cost: return row->Rate * row->Amount;
    default: return 0.0;
  }
}

// The size counts characters, while the string lookup is given size * 2. A size of 256 leaves 128
// characters for a number; a size of 1 leaves the empty text.
const char16_t *GetJunctionQuantityLabel(uint32_t id, char16_t *buffer, int32_t size) {
  if (!buffer) return u"";
  if (size < 1) return buffer;
  buffer[0] = 0;
  const QuantityLabel *label = FindLabel(id);
  if (label && GetPNCoreString(uint32_t(label->TextID), buffer, size * 2, nullptr, nullptr, nullptr, nullptr) == 1)
    return buffer;
  const int32_t half = size / 2;
  if (half >= 1) WFormat(buffer, size_t(half), u"%d", int32_t(id));
  return buffer;
}

int32_t GetJunctionQuantityKind(uint32_t id) {
  const QuantityLabel *label = FindLabel(id);
  return label ? label->Kind : 0;
}

// The result is never null: the default build is named in full, so the caller can hand it back
// later to restore it.
JunctionSurfaceBuild SetJunctionQuantitySurfaceBuild(JunctionSurfaceBuild build) {
  const JunctionSurfaceBuild previous = gSurfaceBuild ? gSurfaceBuild : &BuildSurfaceConstructionLines;
  gSurfaceBuild = build;
  return previous;
}

int32_t ReportJunctionQuantities(Junction *junction) {
  Held report(ReportLock());
  if (gReportBuilding || !junction) return -1;
  if (junction->Type != JUNCTION_Roundabout) return 1;
  Held table(TableLock());
  CalculateRoundaboutQuantities(junction);
  // A kerb length of 0 on a surface that is not current means that the lines have yet to be built.
  // With the current flag set, the zero is accepted and no build is started.
  if (Amount(QID_NearsideKerb) == 0.0 && !(junction->CalculationState & kCalcSurfaceCurrent)) {
    gReportBuilding = true;
    (gSurfaceBuild ? gSurfaceBuild : &BuildSurfaceConstructionLines)(junction, 0);
    gReportBuilding = false;
    // The default build already measures in mode 0, but another build put in its place may not.
    CalculateRoundaboutQuantities(junction);
  }
  double total = 0.0;
  char16_t label[kLabelChars];
  for (const JunctionQuantity *row = gQuantities; row->ID != 0; ++row) {
    GetJunctionQuantityLabel(row->ID, label, kLabelChars);
    // A rate of 12 on an amount of 62.832 gives 753.984, written as 753.98.
    const double cost = row->Rate * row->Amount;
    std::u16string line;
    if (cost != 0.0) {
      total += cost;
      line = WFormatString(u"%ls = %.3f estimated cost = %.2f", label, row->Amount, cost);
    } else {
      line = WFormatString(u"%ls = %.3f", label, row->Amount);
    }
    DisplayCADText(line.c_str());
  }
  if (total != 0.0) DisplayCADText(WFormatString(u"Total estimated cost = %.2f", total).c_str());
  return 1;
}

int32_t ListJunction(Junction *junction) { return ReportJunctionQuantities(junction); }
