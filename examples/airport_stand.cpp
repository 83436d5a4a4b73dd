/*
** An airport stand drawn into a DXF file: the engine starts as the object enabler starts it, and a stand
** is laid out in a metre drawing that is never saved: one boarding bridge fixed at the terminal with
** two legs, a rotunda between them and a cab buffer on the second, telescoping leg (length
** limits 10 to 25 m, so three nested tunnel boxes, and service stairs on its right); a stand line coming
** in from the apron with a stop point whose stop bar is 6 m long, the stop line of a code C stand and
** wider than the fuselage; and on it the test aircraft of the vehicle factory (40 m long, 34 m span,
** doors "L1" and "L2" on its left), its door "L1" served by the bridge, which stands west of the stand
** line, on the aircraft's left as its nose faces the terminal. The aircraft is docked, the stand goes
** into a new engine drawing as an entity of the airport-stand kind (902), and the drawing is written as
** DXF (format 2) in the colours of the stand's default style for light backgrounds, each part on its
** layer (the style's prefix "STAND#" for the stand's number: STAND1 for the origin and label,
** STAND1_BRIDGES, STAND1_DOCKED_BRIDGES, STAND1_STAND_LINES, STAND1_AIRCRAFT). The stand line is made
** as the stand-line command makes it from two picked points. Prints the stand, the door's point and the
** distance from the docked cab to it, the same for a copy of the stand turned a quarter about its origin
** (docked again at the turned door), and the file.
**
** Usage: airport_stand <DXF file>
*/
#include "HOST/VRX/OE_DoFuncData.h"
#include "HOST/VRX/OE_Main.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_styles.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_DXFOUT.h"
#include "dwg/DWG_MAIN.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "pbb/PBB_COMMANDS.h"
#include "pbb/PBB_KINEMATICS.h"
#include "pbb/PBB_MEMORY.h"
#include "platform/host/FileCheck.h"
#include "platform/win/WinString.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int32_t kMetre = 1000000;  // stored lengths are micrometres
constexpr int32_t kDegree = 1000;    // stored angles are thousandths of a degree
constexpr double kPi = 3.141592653589793;
constexpr double kMetreFactor = 1e-6;  // a metre drawing

// The terminal face runs along y = 0; the stand's origin lies on it.
constexpr sPoint kStandOrigin{50.0, 0.0, 0.0};
// The bridge: fixed at the terminal west of the stand line (the aircraft's left, its nose facing the
// terminal), its first leg leaving south-east.
constexpr sPoint kBridgeAt{0.0, 0.0, 0.0};
constexpr double kCillAngle = -55.0 * kPi / 180.0;
// The stand line: from the terminal southwards out to the apron; the aircraft's nose on the stop point
// 15 m along it, its body behind it along the line.
constexpr sPoint kLineStart{30.0, -5.0, 0.0};
constexpr double kLineAngle = -kPi / 2;
constexpr double kLineLength = 70.0, kStopOffset = 15.0;
// The stop bar across the stand line: the 6 m stop line of a code C stand, wider than the 4 m fuselage.
constexpr int32_t kStopBarLength = 6 * kMetre;
// The stand's reporting style: the default style for light backgrounds (the picture is white).
constexpr int32_t kLightBackgroundStyle = 2;
constexpr const char16_t *kDoor = u"L1";

void AddLegs(BoardingBridgeDefinition *def) {
  BoardingBridgeLeg *first = NewBoardingBridgeLeg(def);
  first->ParkedLength = 12 * kMetre;
  first->TunnelWidth = first->TunnelHeight = 2800000;
  first->RotundaDiamater = 5 * kMetre;
  SetLegLimit(&first->HorizontalAngleLimits, 0, -60 * kDegree, 60 * kDegree);
  BoardingBridgeLeg *second = NewBoardingBridgeLeg(def);
  second->ParkedLength = 14 * kMetre;
  second->ParkedHorizontalAngle = -30 * kDegree;
  second->TunnelWidth = second->TunnelHeight = 2400000;
  second->TunnelBoxSections = 0;
  SetLegLimit(&second->LengthLimits, 0, 10 * kMetre, 25 * kMetre);
  SetLegLimit(&second->HorizontalAngleLimits, 0, -120 * kDegree, 120 * kDegree);
  second->Flags = LEG_CabBuffer | LEG_ServicePlatform;
  second->ServicePlatformOffset = 2 * kMetre;
  second->ServicePlatformLength = 2 * kMetre;
  second->ServicePlatformWidth = 1500000;
  second->ServiceStairsWidth = 1200000;
  second->ServiceStairsLength = 4 * kMetre;
  second->ServiceStairNumberOfSteps = 12;
  second->BufferWidth = 3 * kMetre;
  second->BufferParkedLength = 3 * kMetre;
  SetLegLimit(&second->BufferHorizontalAngleLimits, 0, -90 * kDegree, 90 * kDegree);
  SetLegLimit(&second->BufferLengthLimits, 0, 2 * kMetre, 4 * kMetre);
}

// The point of the door with that unique id of aircraft standing at stop on line, as the stand sees it:
// the stop point plus the door's offset turned by the line's direction.
sPoint DoorPoint(const AirportStand *stand, const AirportStandCentreLine *line, const AirportStandStopPoint *stop,
                 const AirportStandObjectAttrib *door) {
  const double f = StandUnitFactor(stand);
  const double x = door->Data.X * f, y = door->Data.Y * f;
  const sPoint s{line->Head.Location.x + stop->Offset * std::cos(line->Angle),
                 line->Head.Location.y + stop->Offset * std::sin(line->Angle), 0.0};
  return sPoint{s.x + x * std::cos(line->Angle) - y * std::sin(line->Angle),
                s.y + x * std::sin(line->Angle) + y * std::cos(line->Angle), 0.0};
}

// The layers of the stand's parts made in the drawing, as the host makes them for its stand entity: one
// for every attribute of the stand's style, named by the stand kind's layer-name handler.
void MakeStandLayers(DwgEntityDrawing *drawing, AirportStand *stand) {
  DwgExternalEntityFunctions *kind = FindExternalFuncFromID(STRUCTID_DwgEntityOstraneAirportStand);
  auto *record = reinterpret_cast<MelbrinCadEntity *>(stand);
  GetReportStyleAttrib(nullptr, record, 0);  // finds the stand's style
  const ReportingStyle *style = stand->HostData.ReportingStylePtr;
  if (!kind || !kind->BuildLayerName || !style) return;
  for (auto *a = static_cast<StyleAttrib *>(style->Attributes.Head); a; a = static_cast<StyleAttrib *>(a->Header.Next)) {
    char16_t name[kDoFuncLayerNameChars] = {};
    if (kind->BuildLayerName(stand, a, name, 0) != 1 || !name[0] || FindDwgLayer(drawing, name)) continue;
    if (DwgLayer *layer = NewDwgLayer(drawing)) CopyTosChar(__FILE__, __LINE__, &layer->LayerName, name);
  }
}

// The cab of the docked chain: its cab-buffer entry's end point; false without one.
bool DockedCab(const AircraftDockedBridge &docked, sPoint *cab) {
  for (const BridgeLegPosition &e : docked.DockedLegPossitions)
    if (e.Leg && e.IsCabinBuffer) {
      *cab = e.RotundaPoint;
      return true;
    }
  return false;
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
  AirportStand *stand = nullptr;
  TestVehicle aircraftVehicle = MakeStandAircraft();
  if (drawing && CreateAirportStand(0, drawing, &stand) == 1 && stand) {
    stand->HostData.DBUnitToDwgDistanceFactor = kMetreFactor;
    stand->HostData.ReportingStyleID = kLightBackgroundStyle;
    stand->Location = kStandOrigin;
    stand->StopPointMarkerLength = kStopBarLength;
    AddMissingDefaultReportStyles(stand->HostData.Settings);
    CopyTosChar(__FILE__, __LINE__, &stand->ApronText, u"Stand 12");

    BoardingBridgeDefinition def{};
    def.Header.StructID = STRUCTID_BoardingBridgeDefinition;
    AddLegs(&def);
    AirportStandBoardingBridge shape{};
    shape.CillAngle = kCillAngle;
    AirportStandBoardingBridge *bridge = AddBoardingBridgeToStand(stand, &shape, &def, &kBridgeAt);
    DropBoardingBridgeDefinitionData(&def);

    // The stand line as the stand-line command makes it from its two picked points, with the stop point
    // the command's dialog would have prepared.
    auto *lineTemplate = static_cast<AirportStandCentreLine *>(
        ALLOCATE_RECORD(STRUCTID_AirportStandCentreLine, int32_t(sizeof(AirportStandCentreLine))));
    auto *stopTemplate = static_cast<AirportStandStopPoint *>(
        ALLOCATE_RECORD(STRUCTID_AirportStandStopPoint, int32_t(sizeof(AirportStandStopPoint))));
    if (stopTemplate) stopTemplate->Offset = kStopOffset;
    const sPoint lineEnd{kLineStart.x + kLineLength * std::cos(kLineAngle), kLineStart.y + kLineLength * std::sin(kLineAngle), 0.0};
    const bool lineMade = lineTemplate && stopTemplate &&
                          AddStandCentreLine(stand, &lineEnd, &kLineStart, lineTemplate, stopTemplate) == 1;
    DropStandCentreLine(lineTemplate);
    DropStandStopPoint(stopTemplate);
    auto *line = lineMade ? static_cast<AirportStandCentreLine *>(stand->CentreLines.Tail) : nullptr;
    auto *stop = line ? static_cast<AirportStandStopPoint *>(line->StopPoints.Head) : nullptr;
    AirportStandAircraft *aircraft = stop ? CreateStandAircraft(stand, aircraftVehicle.Entry(aircraftVehicle.vehicle)) : nullptr;
    int32_t assigned = 0;
    if (line && stop && aircraft && bridge) {
      CopyTosChar(__FILE__, __LINE__, &stop->Head.Name, u"Code C");
      AddToLList(aircraft, &stop->Aircraft);
      assigned = AssignAircraftDoorToBridge(stand, bridge, aircraft, 0, kDoor);
      DockStandAircraft(stand, nullptr, nullptr, nullptr);
    } else if (aircraft) {
      DropStandAircraft(aircraft);
      aircraft = nullptr;
    }

    // The door served and the docked cab, as the stand holds them.
    const AircraftDockedBridge *docked = nullptr;
    if (aircraft && bridge)
      for (const AircraftDockedBridge &d : aircraft->DockedBridges)
        if (d.Valid && d.BridgeUniqueID == bridge->Head.UniqueID) docked = &d;
    const auto *door = aircraft ? static_cast<AirportStandObjectAttrib *>(
                                      FindStandItemByUniqueID(&aircraft->Attributes, aircraft->Doors[0].DoorAttribUniqueID))
                                : nullptr;
    sPoint cab{};
    const bool cabFound = docked && DockedCab(*docked, &cab);
    if (assigned == 1 && door && cabFound) {
      const sPoint at = DoorPoint(stand, line, stop, door);
      std::printf("Airport stand \"%s\": 1 bridge of 2 legs, aircraft docked at door %s (%.3f, %.3f), cab to door %.3f m\n",
                  Utf16ToUtf8(sCharPtr(stand->ApronText)).c_str(), Utf16ToUtf8(kDoor).c_str(), at.x, at.y,
                  std::hypot(cab.x - at.x, cab.y - at.y));
    } else {
      std::printf("Airport stand: the aircraft could not be docked at door %s\n", Utf16ToUtf8(kDoor).c_str());
    }
    // A copy turned a quarter about the stand's origin docks again at the turned door.
    AirportStand *turned = nullptr;
    if (assigned == 1 && door && CreateAirportStand(1, drawing, &turned) == 1 && turned) {
      CloneAirportStand(turned, stand, 0);
      RotateAirportStand(turned, &kStandOrigin, kPi / 2);
      RecalcAirportStand(turned);
      auto *turnedLine = static_cast<AirportStandCentreLine *>(turned->CentreLines.Head);
      auto *turnedStop = static_cast<AirportStandStopPoint *>(turnedLine->StopPoints.Head);
      auto *turnedAircraft = static_cast<AirportStandAircraft *>(turnedStop->Aircraft.Head);
      sPoint turnedCab{};
      bool turnedDocked = false;
      for (const AircraftDockedBridge &d : turnedAircraft->DockedBridges)
        if (d.Valid) turnedDocked = DockedCab(d, &turnedCab);
      if (turnedDocked) {
        const sPoint at = DoorPoint(turned, turnedLine, turnedStop, door);
        std::printf("Turned a quarter about its origin: door %s (%.3f, %.3f), cab to door %.3f m\n",
                    Utf16ToUtf8(kDoor).c_str(), at.x, at.y, std::hypot(turnedCab.x - at.x, turnedCab.y - at.y));
      }
      DropAirportStand(&turned);
    }

    DwgExternalEntity *entity = NewDwgExternalEntity(&WorldViewPtr(drawing)->Entity, STRUCTID_DwgEntityOstraneAirportStand);
    if (entity) {
      entity->MelbrinCadEntity = stand;
      stand->HostData.WrappingEntity = entity;
    } else {
      DropAirportStand(&stand);
    }
    MakeStandLayers(drawing, stand);
    drawing->DXFFormat = 2;
    const int32_t written = entity ? WriteDXF(drawing, Utf8ToUtf16(argv[1]).c_str()) : -1;
    std::printf("DXF (format 2) %s written: %d\n", argv[1], int(written));
    result = assigned == 1 && cabFound && written == 1 ? 0 : 1;
  }
  DropDwgDrawing(&drawing);
  ShutDownHost();
  return result;
}
