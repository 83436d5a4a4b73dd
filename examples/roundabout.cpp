/*
** A roundabout drawn into a DXF file: the engine starts as the object enabler starts it, a four-arm
** roundabout is made in a metre drawing through the junction module's creation functions (a 30 m centre
** island, a 2 m apron, a 0.5 m inside offset and two 5 m circulatory lanes; arms due east, north, west
** and south, the east arm with two entry lanes, the west arm with a splitter island and zebra crossings
** over its entry and exit joined by a straight refuge through the island), its kerb radii are given to
** every arm and it is recalculated. Each arm is added with a picked blend point, as the host's add-arm command adds it:
** without one the recalculation finds no blend point on an alignment that runs beyond the search circle
** (arm editing always lengthens it by a kilometre each way) and leaves the arm out. The roundabout then
** goes into a new engine drawing as a junction entity, and the drawing is written as DXF (format 2): the
** drawing model draws the junction through the junction module, so the file holds its circles and
** chevrons and its arms (kerbs, lane lines, yield lines, alignments, the two island pieces either side
** of the refuge and the crossings' stripes) and the fastest path of each entry. The east arm has a one-lane
** slip lane with an island to the north arm's exit, and every arm side an outer kerb. Prints the junction's
** arm count and how many of them the recalculation built, its inscribed radius, each arm's entry path radius
** and fastest-path speed, which of the slip lane's lines were built, its quantity list (the list operation
** of the junction kind, on the host's text channel) and the file; fails unless all are built and listed.
** The roundabout's standard (a default standard of the drawing's pool) has road-marking rows for the entry
** and exit nearside and offside edges, the entry lane lines, the give-way lines and the concentric lane line
** of the two-lane ring, and the east arm has rumble strips closing up towards its give-way line: the
** program prints the marking length per kind; the junction entity draws its markings, each with its style
** attribute, its strips and the yellow turn-arrow box of every entry lane. The standard also has one sign
** post standard: each entry gets a post with one plate beside its kerb (the program prints how many posts and
** plates were made), drawn with the junction, and its move and turn grips are listed.
** The roundabout's surface has levels: 100 m at the centre, falling 2 % to the east, and each arm's far
** end at its own level; the file holds the central area's crossfall arrow with the label "2%" and the crown
** line of every pair of arms as a 3D polyline, and the program prints their lowest and highest level.
** After the file is written the grips the host would show for editing are listed (grip id, name and
** points in metres, one line per grip id).
** The standard also holds two sight-line tests: the circulatory visibility on the ring (40 m ahead from the
** top of the middle of the carriageway) and the approach stopping sight distance of each entry (metric
** stopping-distance equation at 50 km/h, 1 m in from the kerb, to a point 5 m before the give-way line): the
** file holds their sight lines and areas, and the program prints each record's name, its failure text or
** "ok" and its distance.
**
** Usage: roundabout <DXF file>
*/
#include "HOST/VRX/OE_Main.h"
#include "JunctionStandardsFiles.h"
#include "SampleLayerWalk.h"
#include "SampleRoundabout.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_styles.h"
#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_DXFOUT.h"
#include "dwg/DWG_MAIN.h"
#include "inc/GlobalVariables.h"
#include "inc/LIB_JTN.h"
#include "inc/StructIDs.h"
#include "jtn/JTN_Grips.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_Elevations.h"
#include "jtn/JTN_Quantities.h"
#include "jtn/JTN_SightLines.h"
#include "clay/CLAY_EquationData.h"
#include "clay/CLAY_TEXT.h"
#include "viz/VIZ_Memory.h"
#include "jtn/JTN_Warnings.h"
#include "platform/host/FileCheck.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Stored lengths are micrometres: a metre drawing has the factor 1e-6.
constexpr double kMetreFactor = 1e-6;
constexpr double kArmLength = 200.0;  // metres from the centre to the far end of each alignment
// Where each arm's blend point is picked, in metres from the centre: as the host's add-arm command does, the
// pick says where the arm's own geometry starts (picks nearer than four times the inscribed radius plus kerb
// offset are moved out to that circle).
constexpr double kBlendDistance = 120.0;

double Metres(double m) { return m * 1e6 * kMetreFactor; }

// One arm on a straight alignment running in from kArmLength out at the bearing (radians) to 10 m short
// of the centre, its blend point picked kBlendDistance out, with the kerb radii of a small urban
// roundabout; with crossings, a splitter island and zebra crossings 4 m wide, 6 m out from the mouth, over
// the entry and the exit, and a straight refuge through the island with 0.5 m kerbs and 0.3 m corners.
// False when the module refuses it.
bool AddArm(Junction *junction, double bearing, int32_t entryLanes, bool crossings) {
  JunctionArm *arm = AddSampleRoundaboutArm(junction, bearing, kArmLength, kBlendDistance, kMetreFactor);
  if (!arm) return false;
  arm->EntryLanes = entryLanes;
  arm->Flags2 |= 0x100;  // the turn-arrow box of each entry lane, 50 m out by default
  if (crossings) {
    arm->Flags |= ARM_SplitterIsland | ARM_PedestrianCrossing;
    for (JunctionArmCrossing *c : {&arm->EntryCrossing, &arm->ExitCrossing}) {
      c->Type = 1;
      c->Offset = Metres(6.0);
      c->Width = Metres(4.0);
      c->Angle = 0.0;
    }
    JunctionArmIslandCrossing &refuge = arm->SplitterIsland.Crossing;
    refuge.Type = 1;
    refuge.KerbOffset = Metres(0.5);
    refuge.EntryCornerRadius = Metres(0.3);
  }
  return true;
}

// The host's erased test for the engine's own objects: present.
int32_t PresentInHost(void *, int32_t) { return 0; }

// The road-marking rows of the standard: kind, name and lateral offset (metres).
struct MarkingRow {
  uint32_t type;
  const char16_t *name;
  double lateral;
  uint32_t subType = 0;
};
constexpr MarkingRow kMarkingRows[] = {
    {100, u"Entry edge", 0.3}, {101, u"Exit edge", 0.3},  {106, u"Entry offside", 0.2},
    {107, u"Exit offside", 0.2}, {111, u"Entry lanes", 0.0}, {113, u"Give way", 0.0},
    {204, u"Circulatory lanes", 0.0, 101},
};

// A default standard in the drawing's pool with the road-marking rows; null when it cannot be made.
JunctionStandard *MarkingStandard(DrawingSettings *settings) {
  LibraryStandardFile *pool = JunctionStandardPoolOf(settings);
  JunctionStandard *standard =
      pool ? NewJunctionStandard(pool, STRUCTID_JunctionStandard_Roundabout, nullptr, settings, nullptr) : nullptr;
  uint32_t id = 0;
  for (const MarkingRow &m : kMarkingRows) {
    DesignStandard_Linage *row = nullptr;
    if (!standard || NewLinageStandard(&row, nullptr, __FILE__, __LINE__) != 1) return nullptr;
    row->Type = m.type;
    row->SubType = m.subType;
    row->ID = ++id;
    row->Flags = 0x2;  // markings made from the row are enabled
    row->LateralOffset = DesignStandardsValue{DSV_Default, 0, 0, int32_t(m.lateral * 1e6)};
    CopyTosChar(__FILE__, __LINE__, &row->Name, m.name);
    AddToLList(row, &standard->Linage.Markings);
  }
  // One sign post beside each entry: 1.5 m out from the kerb line, 5 m back from the give-way line, with
  // a give-way plate 0.75 m wide at 2 m.
  DesignStandard_SignageLocation *post = nullptr;
  DesignStandard_Signage *plate = nullptr;
  if (NewSignageLocationStandard(&post, STRUCTID_DesignStandard_SignageLocation, nullptr, __FILE__, __LINE__) != 1 ||
      NewSignageStandard(&plate, STRUCTID_DesignStandard_Signage, nullptr, __FILE__, __LINE__) != 1) {
    if (post) DropSignageLocationStandard(post, __FILE__, __LINE__);
    return nullptr;
  }
  post->ID = 1;
  post->SignageConfig = SignageConfig{1, 10, 20, 30, 0.0, 0.0, 0.0, 1, 0.0, 0.0, 0.0};
  post->LateralOffset = DesignStandardsValue{DSV_Default, 0, 0, 1500000};
  post->LongitudalOffset = DesignStandardsValue{DSV_Default, 0, 0, 5000000};
  post->Height = DesignStandardsValue{DSV_Default, 0, 0, 2500000};
  post->PostRadius = DesignStandardsValue{DSV_Default, 0, 0, 50000};
  CopyTosChar(__FILE__, __LINE__, &post->Name, u"Entry sign");
  plate->ID = 1;
  plate->Type = 1;
  plate->Width = 0.75;
  plate->Height = 0.75;
  plate->MountHeight = DesignStandardsValue{DSV_Default, 0, 0, 2000000};
  CopyTosChar(__FILE__, __LINE__, &plate->Name, u"Give way");
  CopyTosChar(__FILE__, __LINE__, &plate->BlockName, u"GiveWay");
  AddToLList(plate, &post->Signs);
  AddToLList(post, &standard->Signage.Locations);
  // Circulatory lanes 5 m wide and the kerb radii of the sample's arms (entry 20 m and 30 m at the island,
  // exit 30 m and 40 m, 15 m between an exit and the next entry), so that a roundabout made to this
  // standard elsewhere (the model-exchange import's) gets kerbs that fit a compact circle.
  standard->Roundabout.Island.CirculatoryLaneWidth[0] = DesignStandardsValue{DSV_Default, 0, 0, 5000000};
  RoundaboutArmDesign &arm = standard->Roundabout.Arm;
  arm.EntryLineRadius = DesignStandardsValue{DSV_Default, 0, 0, 20000000};
  arm.EntryIslandRadius = DesignStandardsValue{DSV_Default, 0, 0, 30000000};
  arm.ExitLineRadius = DesignStandardsValue{DSV_Default, 0, 0, 30000000};
  arm.ExitIslandRadius = DesignStandardsValue{DSV_Default, 0, 0, 40000000};
  arm.EntryExitRadius = DesignStandardsValue{DSV_Default, 0, 0, 15000000};
  // A few limits the sample does not keep, so that its warnings show: an inscribed circle of at most
  // 50 m, entry radii and fastest-path speeds of at most 120 m and 25 km/h, plates at least 2.1 m up.
  RoundaboutDesignStandard &d = standard->Roundabout;
  d.Island.InscribedDiameter = DesignStandardsValue{DSV_Min | DSV_Max, 20000000, 50000000, 0};
  d.VehiclePaths.EntryTurnRadius = DesignStandardsValue{DSV_Max, 0, 120000000, 0};
  d.VehiclePaths.FastestLineSpeed = DesignStandardsValue{DSV_Max, 0, 0, 0};
  d.VehiclePaths.FastestLineSpeed.MaxValue = int32_t(25.0 / 3.6 * 1e6);
  plate->MountHeight.ValueBits |= DSV_Min;
  plate->MountHeight.MinValue = 2100000;
  return standard;
}

// The two sight-line tests of the standard (lengths and speeds in micrometres, per second); false when
// they cannot be made.
bool AddSightTests(JunctionStandard *standard) {
  EquationData *stopping = NewEquationData(0);
  if (!stopping) return false;
  stopping->ControlID = 10;  // metric stopping sight distance, default reaction time and deceleration
  AddToLList(stopping, &standard->EquationDataList);
  struct Test {
    int32_t type;
    const char16_t *name;
  } tests[] = {{2, u"Circulatory"}, {1, u"Approach SSD"}};
  int32_t id = 0;
  for (const Test &t : tests) {
    void *made = nullptr;
    if (NewVisibilityStandard(&made, STRUCTID_DesignStandard_JunctionVisibility, nullptr, __FILE__, __LINE__) != 1)
      return false;
    auto *v = static_cast<DesignStandard_Visibility *>(made);
    v->ID = ++id;
    v->Type = t.type;
    v->Flags = 0x1;  // enabled
    CopyTosChar(__FILE__, __LINE__, &v->Name, t.name);
    if (t.type == 2) {
      v->FixedDistance = 40000000;
      v->Subject = DesignStandard_VisibilityLocation{23, 0, 0, 1, 0, 0, 0, 0, 1050000, 1050000, 2};
    } else {
      v->DistanceMethod = 1;
      v->EquationID = int32_t(stopping->EquationID);
      v->FixedSpeed = int32_t(std::lround(50.0 / 3.6 * 1e6));
      v->Subject = DesignStandard_VisibilityLocation{20, 3, 0, 1, 1000000, 0, 0, 0, 1050000, 1050000, 2};
      v->Object = DesignStandard_VisibilityLocation{20, 3, 0, 1, 1000000, 5000000, 0, 0, 0, 260000, 1};
    }
    AddToLList(v, &standard->VisibilityList);
  }
  return true;
}

// The lines of the enabled markings, which the junction entity draws itself.
int32_t CountMarkingLines(const Junction *junction) {
  int32_t lines = 0;
  for (auto *m = static_cast<const MelbrinLinage *>(junction->Linage.Markings.Head); m;
       m = static_cast<const MelbrinLinage *>(m->Header.Next))
    if (m->Flags & LINAGE_Enabled)
      for (auto *l = static_cast<const LinagePLine *>(m->Lines.Head); l; l = static_cast<const LinagePLine *>(l->Header.Next))
        lines += l->pLine.IsALine() ? 1 : 0;
  return lines;
}

// A one-lane slip lane with an island from the arm's entry to the next arm's exit: 4 m wide, starting
// 80 m out, a 5 m gap, a 1:5 taper and a 10 m deceleration (acceleration) region each side, a single
// middle arc, a 2 m island with 1 m nose radii, 0.5 m kerb offsets, and the outer kerb following it.
void AddSlipLane(JunctionArm *arm) {
  JunctionArmSlipLane &s = arm->ArmSlipLane;
  arm->SetHasSlipLanes(true);
  arm->SetSlipLaneMiddleCurveIsArcOnly(true);
  s.General.SlipLaneType = 0;
  s.General.InnerLaneWidth = Metres(4.0);
  s.Entry.EntryNewLaneNumber = s.Exit.ExitNewLaneNumber = 1;
  s.Entry.EntryDistanceFromRoundel = s.Exit.ExitDistanceFromRoundel = Metres(80.0);
  s.Entry.EntryGapLength = s.Exit.ExitGapLength = Metres(5.0);
  s.Entry.EntryDecelerationRegionLength = s.Exit.ExitAccelerationRegionLength = Metres(10.0);
  s.Entry.EntryInnerTaperLengthRatio = s.Exit.ExitInnerTaperLengthRatio = 5.0;
  s.Entry.EntryOuterFlareLengthRatio = s.Exit.ExitOuterFlareLengthRatio = 2.0;
  s.Entry.EntryOuterFlareRadius = s.Exit.ExitOuterFlareRadius = Metres(20.0);
  s.Entry.EntryInnerFlareRadius = s.Exit.ExitInnerFlareRadius = Metres(20.0);
  s.Curve.InnerCurbOffset = s.Curve.OuterCurbOffset = Metres(0.5);
  s.Curve.EntryRadius = s.Curve.ExitRadius = Metres(30.0);
  s.Curve.MiddleRadius = Metres(40.0);
  s.Curve.hasSlipLaneIsland = 1;
  s.Curve.EntryIslandWidth = s.Curve.ExitIslandWidth = Metres(2.0);
  s.Curve.EntryIslandRadius = s.Curve.ExitIslandRadius = Metres(1.0);
  s.Curve.MaxIslandWidth = Metres(5.0);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <DXF file>\n", argv[0]);
    return 2;
  }
  if (!CheckOutputFile(argv[1])) return 1;
  if (!StartEngine()) {
    std::fprintf(stderr, "the engine did not start\n");
    return 1;
  }
  int result = 1;
  DwgEntityDrawing *drawing = NewDwgDrawing(1);
  Junction *junction = nullptr;
  if (drawing) CreateJunction(0, drawing, &junction, JUNCTION_Roundabout, nullptr);
  if (junction) {
    auto *r = static_cast<JunctionRoundabout *>(junction);
    r->HostData.DBUnitToDwgDistanceFactor = kMetreFactor;
    r->HostData.DrivingConvention = 1;
    r->Location = sPoint{0.0, 0.0, 0.0};
    r->CentreIslandDiameter = Metres(30.0);
    r->ApronWidth = Metres(2.0);
    r->InsideLaneOffset = Metres(0.5);
    r->CirculatoryLanes = 2;
    r->CirculatoryLaneWidths[0] = r->CirculatoryLaneWidths[1] = Metres(5.0);
    r->CurbOffset = Metres(0.5);
    // The fastest paths start and end 50 m out on the arms, kept 1.5 m off the kerbs and the island; the
    // entry path radius is measured as well.
    r->VehiclePathSettings.StartDistanceFromIntersect = r->VehiclePathSettings.EndDistanceFromIntersect = Metres(50.0);
    r->VehiclePathSettings.StartOffset = r->VehiclePathSettings.EndOffset = Metres(1.5);
    r->VehiclePathSettings.EntryOffset = r->VehiclePathSettings.ExitOffset = Metres(1.5);
    r->VehiclePathSettings.IslandOffset = Metres(1.5);
    r->VehiclePathSettings.RadiusCalculationLength = Metres(20.0);
    r->HUDData.Flags2 |= 0x30;
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) ok = AddArm(junction, i * std::numbers::pi / 2.0, i == 0 ? 2 : 1, i == 2);
    JunctionStandard *standard = ok ? MarkingStandard(r->HostData.Settings) : nullptr;
    ok = ok && standard && AddSightTests(standard) && SetJunctionStandard(junction, standard) == 1;
    // Rumble strips on the east entry: from 14 m back to 2 m short of its end, every 2 m at first closing
    // up to every 0.5 m.
    JunctionArm *east = static_cast<JunctionArm *>(junction->JunctionArms.Head);
    if (ok && east) {
      east->Flags |= ARM_RumbleStrips;
      east->EntryRumbleStrip.OuterOffset = Metres(14.0);
      east->EntryRumbleStrip.InnerOffset = Metres(2.0);
      east->EntryRumbleStrip.OuterSpacing = Metres(2.0);
      east->EntryRumbleStrip.InnerSpacing = Metres(0.5);
    }
    if (ok) AddSlipLane(east);
    // The roundabout lives in the engine's own drawing, not in a host drawing: the host's erased test is
    // answered "present" for it, as the host answers for a junction it holds (signs are calculated only
    // for such a junction).
    GVSlot(gGlobals, SLOT_IsMelbrinCadEntityErased) = reinterpret_cast<void *>(&PresentInHost);
    // The road surface with a crown line per pair of arms: it leaves each side's offside edge 15 m back
    // from where the flare starts and swings out to the crown circle at two thirds of the circulatory
    // carriageway.
    if (ok) {
      r->CrownLines.Flags = 0x101;
      r->CrownLines.Primary.Fraction = 2.0 / 3.0;
      for (auto *arm = static_cast<JunctionArm *>(junction->JunctionArms.Head); arm; arm = NextRecord(arm)) {
        arm->OffsetGrips[0].Offset = arm->OffsetGrips[1].Offset = Metres(15.0);
        arm->FractionGrips[0].Fraction = arm->FractionGrips[1].Fraction = 0.5;
      }
      // The levels: the centre at 100 m (the user's, not the ground's), the central area falling 2 % to
      // the east, the arms' far ends at levels of their own (east, north, west, south).
      JunctionSurfaceConstruction &surface = r->SurfaceConstruction;
      surface.Flags |= SURFACE_ElevationsUsed | SURFACE_CentreFixed | SURFACE_OverallCrossfall | SURFACE_DirectionFixed;
      surface.ElevationAtCenter = 100.0;
      surface.Crossfall = 0.02;
      surface.CrossfallDirection = 0.0;
      const double starts[] = {98.5, 100.4, 101.2, 99.6};
      int32_t k = 0;
      for (auto *arm = static_cast<JunctionArm *>(junction->JunctionArms.Head); arm && k < 4; arm = NextRecord(arm))
        arm->Elevations.ElevationAtStart = starts[k++];
    }
    int32_t calculated = ok ? RecalculateJunction(junction, 0) : -1;
    // Each arm's table of design values off the carriageway, 70 m out from the centre.
    if (calculated == 1) calculated = MoveSampleArmTablesOffTheRoad(junction, Metres(70.0));
    // The recalculation succeeds even when it leaves arms out (they are only drawn as alignments), so the
    // arms it built are counted apart.
    int32_t built = 0;
    for (auto *a = static_cast<JunctionArm *>(junction->JunctionArms.Head); a;
         a = static_cast<JunctionArm *>(a->Header.Next))
      built += (a->Flags & ARM_CalculationFailed) ? 0 : 1;
    const int32_t arms = int32_t(CountJunctionArmList(junction));
    std::printf("Roundabout: %d arms (%d built), inscribed radius %.3f m, recalculated: %s\n", int(arms), int(built),
                r->InscribedCircleRadius(), calculated == 1 ? "yes" : "no");
    for (int32_t i = 0; i < kJunctionArmSlots && junction->ArmTable[i].Arm; ++i) {
      JunctionArm *arm = junction->ArmTable[i].Arm;
      std::printf("  arm %d: entry path radius %.1f m, fastest path %.1f km/h\n", int(arm->ArmIndex),
                  arm->EntryIntersect.Flare.Radius / Metres(1.0), arm->HUDValues.FastestLineSpeed);
    }
    LinageLength lengths[8] = {};
    const int32_t kinds = GetLinageLineLength(junction, nullptr, lengths, 8);
    for (int32_t k = 0; k < kinds; ++k)
      std::printf("  road markings, %s: %.1f m\n", Utf16ToUtf8(lengths[k].TypeText).c_str(), lengths[k].Length / Metres(1.0));
    int32_t posts = 0, plates = 0;
    for (auto *l = static_cast<const MelbrinSignageLocation *>(junction->Signage.Locations.Head); l;
         l = static_cast<const MelbrinSignageLocation *>(l->Header.Next)) {
      posts += (l->Flags & SIGNAGE_PlaceFailed) ? 0 : 1;
      plates += int32_t(CountLListElements(&l->Signs));
    }
    std::printf("  sign posts: %d, plates: %d\n", int(posts), int(plates));
    // The sight-line records are made by the recalculation; each is shown and calculated again, with its
    // grips switched on for the junction and the arms.
    junction->Flags2 |= 0x2;
    int32_t sightLines = 0;
    for (auto *a = static_cast<JunctionArm *>(junction->JunctionArms.Head); a; a = NextRecord(a)) a->Flags2 |= 0x4;
    for (auto *v = static_cast<MelbrinVisibility *>(junction->HostData.Visibility.Head); v; v = NextRecord(v))
      v->Flags |= 0x1;
    CalculateJunctionVisibility(junction, 0);
    for (auto *v = static_cast<MelbrinVisibility *>(junction->HostData.Visibility.Head); v; v = NextRecord(v)) {
      char16_t failure[256] = u"ok";
      if (v->FailureCode) GetPNCoreString(uint32_t(v->FailureCode), failure, int32_t(sizeof failure), nullptr, nullptr, nullptr, nullptr);
      // The required distance as its label gives it.
      const std::string label = v->Notes ? Utf16ToUtf8(sCharPtr(v->Notes)) : std::string();
      const size_t at = label.find("\nDistance ");
      const std::string distance = at == std::string::npos ? "no distance" : label.substr(at + 1, label.find('\n', at + 1) - at - 1);
      std::printf("  sight line %s: %s, %s\n", Utf16ToUtf8(sCharPtr(v->Name)).c_str(), Utf16ToUtf8(failure).c_str(),
                  distance.c_str());
      sightLines += v->FailureCode == 0 && v->SplayLineList.Head ? 1 : 0;
    }
    for (int32_t id : {21000, 21001, 21002, 21003})
      if (StyleAttrib *attribute = GetReportStyleAttrib(nullptr, junction, id)) attribute->Flags |= 1;
    // The warnings the recalculation left on the roundabout (its own and the validation's), with the
    // names the junction's tables give them.
    int32_t testRows = 0, typeRows = 0;
    UpdateWarningSymbolsDescriptions(junction, &junction->HostData.WarningSymbols,
                                     GetJunctionWarningSymbolTypeMap(&typeRows), GetJunctionWarningSymbolTestIDMap(&testRows));
    int32_t warnings = 0;
    for (auto *w = static_cast<const WarningSymbol *>(junction->HostData.WarningSymbols.Head); w; w = NextRecord(w)) {
      ++warnings;
      const sChar *subject = w->EntityName;
      std::printf("  warning type %d, test %d: %s (%s)\n", int(w->Type), int(w->TestID),
                  Utf16ToUtf8(sCharPtr(w->ShortText)).c_str(), Utf16ToUtf8(subject ? sCharPtr(subject) : u"").c_str());
    }
    std::printf("  %d warnings\n", int(warnings));

    int32_t stripes = 0;
    if (east)
      for (const sPLine &stripe : east->EntryRumbleStrip.StripeAlignment) stripes += stripe.IsALine();
    std::printf("  rumble strips on arm %d: %d\n", east ? int(east->ArmIndex) : 0, int(stripes));
    bool slipLane = false;
    if (JunctionArm *north = east ? east->GetNextExitArm(r) : nullptr) {
      const JunctionArmCalculatedSide &in = east->CalculatedEntry, &out = north->CalculatedExit;
      int32_t kerbs = 0;
      for (int32_t i = 0; i < kJunctionArmSlots && junction->ArmTable[i].Arm; ++i)
        for (const JunctionArmCalculatedSide *side :
             {&junction->ArmTable[i].Arm->CalculatedEntry, &junction->ArmTable[i].Arm->CalculatedExit})
          kerbs += side->OuterCurbLine.IsALine() ? 1 : 0;
      std::printf("  slip lane arm %d to arm %d: inner lines %s, outer lines %s, island kerbs %s, middle radius %.1f m; "
                  "outer kerbs %d\n",
                  int(east->ArmIndex), int(north->ArmIndex),
                  in.SlipLaneInnerDefinitionLine.IsALine() && out.SlipLaneInnerDefinitionLine.IsALine() ? "yes" : "no",
                  in.SlipLaneOuterDefinitionLine.IsALine() && out.SlipLaneOuterDefinitionLine.IsALine() ? "yes" : "no",
                  in.SlipLaneIslandCurbLine.IsALine() && out.SlipLaneIslandCurbLine.IsALine() ? "yes" : "no",
                  east->ArmSlipLane.Curve.MiddleRadius / Metres(1.0), int(kerbs));
      slipLane = in.SlipLaneInnerDefinitionLine.IsALine() && out.SlipLaneInnerDefinitionLine.IsALine() &&
                 in.SlipLaneIslandCurbLine.IsALine() && out.SlipLaneIslandCurbLine.IsALine();
    }
    // The roundabout's standard as a junction standards file (container and JSON) beside the DXF.
    const std::string dxf = argv[1];
    const bool saved = standard && standardsfiles::SaveAndReadBack(r->HostData.Settings, standard,
                                                                   dxf.find('/') == std::string::npos
                                                                       ? std::string(".")
                                                                       : dxf.substr(0, dxf.find_last_of('/')));
    // The picture keeps the fastest paths, names and entry path radii; the capacity program's construction
    // lines (conflict paths and tangents) and analysis dimensions are switched off in it.
    for (int32_t id : {20028, 20029, 20031})
      if (StyleAttrib *attribute = GetReportStyleAttrib(nullptr, junction, id)) attribute->Flags = 0;
    // The crown lines with their levels, one 3D polyline per pair of arms.
    std::vector<const sPLine *> crowns;
    double lowest = 0.0, highest = 0.0;
    for (const JunctionArmSurfaceConstruction &pair : r->SurfaceConstruction.Arms)
      if (pair.Arm && pair.ArmConstructionElevatedCrownline.IsALine()) {
        crowns.push_back(&pair.ArmConstructionElevatedCrownline);
        for (const sPLineVertex *v = pair.ArmConstructionElevatedCrownline.GetFirstVertex(); v; v = v->Next) {
          if (crowns.size() == 1 && v == pair.ArmConstructionElevatedCrownline.GetFirstVertex())
            lowest = highest = v->Point.z;
          lowest = std::min(lowest, v->Point.z);
          highest = std::max(highest, v->Point.z);
        }
      }
    std::printf("  crown lines: %d, levels %.3f m to %.3f m\n", int(crowns.size()), lowest, highest);
    // The central area's cross slope, drawn as an arrow with its percentage.
    if (StyleAttrib *attribute = GetReportStyleAttrib(nullptr, junction, 20041)) attribute->Flags |= 1;
    std::fflush(stdout);
    const int32_t listed = ListJunction(junction);
    const int32_t markingLines = CountMarkingLines(junction);
    DwgExternalEntity *entity = NewDwgExternalEntity(&WorldViewPtr(drawing)->Entity, STRUCTID_DwgEntityOstraneJunction);
    if (entity) {
      entity->MelbrinCadEntity = junction;
      junction->HostData.WrappingEntity = entity;
      junction = nullptr;  // the drawing's from here on
    }
    std::vector<DwgEntityPLine *> crownLines;
    for (const sPLine *crown : crowns)
      if (DwgEntityPLine *line = NewDwgPLine(&WorldViewPtr(drawing)->Entity)) {
        for (const sPLineVertex *v = crown->GetFirstVertex(); v; v = v->Next) line->PLine.Add(&v->Point, 0.0, 0, 0, nullptr);
        crownLines.push_back(line);
      }
    // The junction's layers made in the drawing, as the writer only finds layers: its entities are then
    // written on them rather than all on layer "0".
    LayerWalk walk;
    const bool layered = entity && MakeLayersAndMeasure(entity, &walk);
    // The crown lines with their levels go on the layer of the junction's own crown lines.
    sChar *crownLayer = nullptr;
    if (layered && BuildJunctionLayerName(entity->MelbrinCadEntity, GetReportStyleAttrib(nullptr, static_cast<Junction *>(entity->MelbrinCadEntity), 20032),
                                          &crownLayer, nullptr) == 1)
      if (DwgLayer *layer = FindDwgLayer(drawing, sCharPtr(crownLayer)))
        for (DwgEntityPLine *line : crownLines) line->Attribs.Layer = layer;
    DropsChar(&crownLayer);
    drawing->DXFFormat = 2;
    const int32_t written = layered ? WriteDXF(drawing, Utf8ToUtf16(argv[1]).c_str()) : -1;
    std::printf("DXF (format 2) %s written: %d\n", argv[1], int(written));
    // The grips, the crossfall grip at the head of the arrow drawn into the file among them. With the
    // engine running as the object enabler alone only the move grip would be offered; the full-host module
    // lifts that run mode when it loads, and this program does so in its place.
    auto *drawn = entity ? static_cast<Junction *>(entity->MelbrinCadEntity) : nullptr;
    if (gGlobals->RunMode == 1) gGlobals->RunMode = 0;
    if (drawn && DefineJunctionGrips(drawn, nullptr) == 1) {
      // One line per grip id, in the order the ids first come.
      std::vector<int32_t> ids;
      std::map<int32_t, std::string> points;
      int32_t count = 0;
      for (auto *g = static_cast<DwgEntityGrip *>(drawn->HostData.Grips.Grips.Head); g; g = NextRecord(g), ++count) {
        const int32_t id = int32_t(g->GripType);
        if (!points.count(id)) ids.push_back(id);
        char point[64];
        std::snprintf(point, sizeof point, " (%.1f, %.1f)", g->Point.x, g->Point.y);
        points[id] += point;
      }
      char16_t name[kJunctionGripNameChars + 1];
      for (int32_t id : ids)
        std::printf("  grip %d %s:%s\n", int(id), Utf16ToUtf8(GetJunctionGripName(id, name)).c_str(), points[id].c_str());
      std::printf("%d grips for editing\n", int(count));
    }
    result = ok && calculated == 1 && built == arms && slipLane && listed == 1 && written == 1 && kinds == 7 &&
                     markingLines > 0 && stripes > 0 && sightLines == 5 && saved && crowns.size() == 4 &&
                     highest > lowest
                 ? 0
                 : 1;
  }
  if (junction) DropJunction(&junction);
  DropDwgDrawing(&drawing);
  ShutDownHost();
  return result;
}
