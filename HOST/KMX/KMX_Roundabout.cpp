/*
** The model-exchange import of roundabouts (see KMX_Import.h).
*/
#include "HOST/CIVIL/net/CIVIL_Interop.h"
#include "HOST/COMMON/HOST_Blocks.h"
#include "HOST/KMX/KMX_EngineStubs.h"
#include "HOST/KMX/KMX_Import.h"
#include "HOST/VRX/VRX_InteractiveStubs.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_HostInterface.h"
#include "general/GEN_POINTS.h"
#include "inc/GlobalVariables.h"
#include "inc/LIB_JTN.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr uint32_t kArmCalcInscribedDiameter = 1u << 20;  // the arm's CalculationFlags: diameter measured
constexpr int32_t kJunctionImportedFlags = 1 | 2 | 4 | 8;  // road-surface Flags set by the import
constexpr uint32_t kSurfaceLinesImported = 1 | 2;          // JunctionSurfaceLineConfig bits set
constexpr uint32_t kArmVerticalWithoutProfile = 1;         // the arm's vertical Flags bit 1
constexpr int32_t kAlignmentWatchKind = 3000;

// A text of the caller, read up to its first null.
std::u16string Text(const std::u16string &text) { return std::u16string(text.c_str()); }

// The records are outside input: a value that is not a finite number, or a size or count the roundabout
// cannot have, would be carried into its geometry and drawn as another roundabout than the record
// describes (or grow it past what the machine holds). Such a record is refused before anything changes;
// the text says which field and value, empty when the records can be used. A bound is kept or, with
// above set, must be exceeded.
struct Field {
  const char16_t *name;
  double value;
  double least, most;
  bool above = false;
};

std::u16string FirstFieldOutOfRange(std::initializer_list<Field> fields) {
  for (const Field &f : fields) {
    if (!std::isfinite(f.value)) return WFormatString(u"%ls is not a finite number", f.name);
    const bool low = f.above ? !(f.value > f.least) : f.value < f.least;
    if (low || f.value > f.most) {
      if (std::isinf(f.least)) return WFormatString(u"%ls %g is out of range (at most %g)", f.name, f.value, f.most);
      if (std::isinf(f.most))
        return WFormatString(u"%ls %g is out of range (%ls %g)", f.name, f.value, f.above ? u"above" : u"at least",
                             f.least);
      if (f.above)
        return WFormatString(u"%ls %g is out of range (above %g, at most %g)", f.name, f.value, f.least, f.most);
      return WFormatString(u"%ls %g is out of range (%g to %g)", f.name, f.value, f.least, f.most);
    }
  }
  return u"";
}

// The cross-fall is a fraction (0.025 for 2.5 %); one beyond 1 (a slope steeper than 45 degrees) is no
// road surface, and is most likely a percentage given as the fraction.
constexpr double kSteepestCrossfall = 1.0;

// How many times the roundabout's radius an arm's blend point may lie from its centre.
constexpr double kFarthestBlend = 50.0;

// The distance from the roundabout's centre to the nearest arm's blend point; HUGE_VAL without arms. The
// island, apron and kerb offset and each lane width must stay inside it: the arms blend into the roundabout
// there, so a roundabout whose island reaches past it has no roads to meet.
double NearestBlendPoint(const KPN_INTEROP::KMXRoundaboutDetails &d, const KPN_INTEROP::KMXRoundaboutARMDetails *arms,
                         int32_t armCount) {
  const double x = d.Centre[0] - d.Origin[0], y = d.Centre[1] - d.Origin[1];
  double nearest = HUGE_VAL;
  for (int32_t i = 0; i < armCount; ++i)
    nearest = std::min(nearest, std::hypot(arms[i].BlendPoint[0] - x, arms[i].BlendPoint[1] - y));
  return nearest;
}

std::u16string RecordFault(const KPN_INTEROP::KMXRoundaboutDetails &d, const KPN_INTEROP::KMXRoundaboutARMDetails *arms,
                           int32_t armCount) {
  constexpr double any = HUGE_VAL, lanes = kJunctionArmLanes;
  // A roundabout without roads is none: there is nothing for the calculation to build, and a caller told
  // it was imported would go on without the roundabout it described.
  if (armCount == 0) return u"its record holds no arm: a roundabout needs at least one arm record";
  std::u16string fault = FirstFieldOutOfRange({{u"CentreX", d.Centre[0], -any, any},
                                               {u"CentreY", d.Centre[1], -any, any},
                                               {u"OriginX", d.Origin[0], -any, any},
                                               {u"OriginY", d.Origin[1], -any, any}});
  for (int32_t i = 0; i < armCount && fault.empty(); ++i) {
    fault = FirstFieldOutOfRange({{u"BlendPointX", arms[i].BlendPoint[0], -any, any},
                                  {u"BlendPointY", arms[i].BlendPoint[1], -any, any}});
    if (!fault.empty()) fault = u"arm \"" + Text(arms[i].Identity) + u"\": " + fault;
  }
  if (!fault.empty()) return fault;
  const double room = NearestBlendPoint(d, arms, armCount);
  fault = FirstFieldOutOfRange({{u"ElevationAtCentre", d.ElevationAtCentre, -any, any},
                                {u"CirculatoryLanes", double(d.CirculatoryLanes), 0.0,
                                 double(kJunctionInscribedLanesCounted)},
                                {u"CentreIslandDiameter", d.CentreIslandDiameter, 0.0, 2.0 * room},
                                {u"ApronWidth", d.ApronWidth, 0.0, room},
                                {u"CrossfallDirection", d.CrossfallDirection, -any, any},
                                {u"Crossfall", d.Crossfall, -kSteepestCrossfall, kSteepestCrossfall},
                                {u"KerbOffset", d.KerbOffset, 0.0, room}});
  if (d.CirculatoryLanes > kJunctionInscribedLanesCounted && fault.rfind(u"CirculatoryLanes", 0) == 0)
    fault += WFormatString(u": a roundabout's kerb circle holds at most %d circulatory lanes",
                           int(kJunctionInscribedLanesCounted));
  if (fault.empty() && std::isfinite(room) && d.CentreIslandDiameter / 2.0 + d.ApronWidth + d.KerbOffset >= room)
    fault = WFormatString(u"the island (CentreIslandDiameter %g), ApronWidth %g and KerbOffset %g reach past the "
                          u"nearest arm's blend point, %g from the centre",
                          d.CentreIslandDiameter, d.ApronWidth, d.KerbOffset, room);
  for (int32_t i = 0; i < armCount && fault.empty(); ++i) {
    const KPN_INTEROP::KMXRoundaboutARMDetails &a = arms[i];
    fault = FirstFieldOutOfRange({{u"ElevationAtStart", a.ElevationAtStart, -any, any},
                                  {u"ApproachLanes", double(a.ApproachLanes), 1.0, lanes},
                                  {u"DepartLanes", double(a.DepartLanes), 1.0, lanes},
                                  {u"EntryLanes", double(a.EntryLanes), 1.0, lanes},
                                  {u"ExitLanes", double(a.ExitLanes), 1.0, lanes},
                                  {u"ApproachLaneWidth", a.ApproachLaneWidth, 0.0, room, true},
                                  {u"ExitLaneWidth", a.ExitLaneWidth, 0.0, room, true},
                                  {u"CentreGapWidth", a.CentreGapWidth, 0.0, room},
                                  {u"VerticalTransitionRadius", a.VerticalTransitionRadius, 0.0, any}});
    if (!fault.empty()) fault = u"arm \"" + Text(a.Identity) + u"\": " + fault;
  }
  if (!fault.empty()) return fault;
  // The kerb circle holds the widths of the first kJunctionInscribedLanesCounted circulatory lanes: the kerbs
  // of more would be built off the circle. A record without a count takes the widest entry's (each entry
  // lane meets a circulatory lane), so that entry asks for the circulatory lanes.
  if (d.CirculatoryLanes == 0)
    for (int32_t i = 0; i < armCount; ++i)
      if (arms[i].EntryLanes > kJunctionInscribedLanesCounted)
        return WFormatString(u"CirculatoryLanes 0 takes the %d circulatory lanes that EntryLanes %d of arm \"%ls\" "
                             u"asks for, more than the %d a roundabout's kerb circle holds",
                             int(arms[i].EntryLanes), int(arms[i].EntryLanes), Text(arms[i].Identity).c_str(),
                             int(kJunctionInscribedLanesCounted));
  // The arms blend into the roundabout a few times its radius out (the engine's own first blend is four
  // times it): a centre many times further from the nearest of them is a coordinate typed wrong (a centre not
  // less its origin, a digit too many), and the arms would be built as roads of that length to a roundabout
  // that is not there. The radius is the record's own: half the island, the apron, the kerb offset and the
  // lanes, as many as the record or its widest entry asks for, as wide as its widest lane.
  int32_t lanesAcross = std::max(d.CirculatoryLanes, 1);
  double widestLane = 0.0;
  for (int32_t i = 0; i < armCount; ++i) {
    lanesAcross = std::max(lanesAcross, arms[i].EntryLanes);
    widestLane = std::max({widestLane, arms[i].ApproachLaneWidth, arms[i].ExitLaneWidth});
  }
  const double radius = d.CentreIslandDiameter / 2.0 + d.ApronWidth + d.KerbOffset + lanesAcross * widestLane;
  if (room > kFarthestBlend * radius)
    return WFormatString(u"CentreX %g and CentreY %g (less OriginX %g and OriginY %g) put the centre %g from the "
                         u"nearest arm's blend point, more than %g times the roundabout's radius of %g (half the "
                         u"island, the apron, the kerb offset and %d lanes %g wide)",
                         d.Centre[0], d.Centre[1], d.Origin[0], d.Origin[1], room, kFarthestBlend, radius,
                         int(lanesAcross), widestLane);
  return fault;
}

// Whether the roundabout's circulatory carriageway gets a width: its innermost lane has one of its own, or
// the standard gives one. The junction calculation takes every lane without a width from the standard, else
// from the lane inside it, so the innermost lane decides; without any, the carriageway would have no width
// and the entries could not meet it, which is no roundabout to report as imported.
bool CirculatoryLanesGetAWidth(const Junction *junction, const JunctionStandard *standard) {
  if (junction && static_cast<const JunctionRoundabout *>(junction)->CirculatoryLaneWidths[0] > 0.0) return true;
  if (!standard || standard->Type != JUNCTION_Roundabout) return false;
  const DesignStandardsValue &width = standard->Roundabout.Island.CirculatoryLaneWidth[0];
  return (width.ValueBits & DSV_Default) && width.DefaultValue > 0;
}

// The circulatory lanes the record asks for; a record without any (0) takes the standard's count when the
// standard gives one, else one lane, and at least as many as the widest entry: an entry of more lanes than
// the carriageway it joins has lanes that meet no circulatory lane.
int32_t CirculatoryLaneCount(int32_t recorded, const JunctionStandard *standard,
                             const KPN_INTEROP::KMXRoundaboutARMDetails *arms, int32_t armCount) {
  if (recorded >= 1) return recorded;
  int32_t count = 1;
  if (standard && standard->Type == JUNCTION_Roundabout) {
    const DesignStandardsValue &lanes = standard->Roundabout.Island.CirculatoryLanes;
    if ((lanes.ValueBits & DSV_Default) && lanes.DefaultValue >= 1 && lanes.DefaultValue <= kJunctionCirculatoryLanes)
      count = lanes.DefaultValue;
  }
  for (int32_t i = 0; i < armCount; ++i) count = std::max(count, arms[i].EntryLanes);
  return std::min(count, kJunctionCirculatoryLanes);
}

// The crown circle lies at this fraction of the circulatory carriageway, out from the apron, when neither
// the junction nor its standard places it: the import switches the crown lines on, and a fraction of 0
// would lay the crown on the apron's edge, outside the carriageway it is to shape.
constexpr double kDefaultCrownFraction = 2.0 / 3.0;
constexpr double kSmallestCrownFraction = 0.001;

// The junction check's test of an entry yield line that stops short of the entry kerb.
constexpr int16_t kWarningEntryYieldLineShort = 371;

// Entries whose kerbs do not reach the inscribed circle (their yield lines stop short of the entry kerb):
// the standard's kerb radii do not fit the roundabout the record describes.
int32_t EntriesShortOfTheCircle(const Junction *junction) {
  int32_t count = 0;
  for (auto *w = static_cast<const WarningSymbol *>(junction->HostData.WarningSymbols.Head); w;
       w = static_cast<const WarningSymbol *>(w->Header.Next))
    count += w->TestID == kWarningEntryYieldLineShort;
  return count;
}

// The nearest approach of a polyline (straight pieces and bulged arcs) to a point; HUGE_VAL for none.
double NearestApproach(const sPLine &line, const sPoint &to) {
  double best = HUGE_VAL;
  for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) {
    const sPoint a = v->Point;
    best = std::min(best, std::hypot(a.x - to.x, a.y - to.y));
    if (!v->Next) break;
    const sPoint b = v->Next->Point;
    const double dx = b.x - a.x, dy = b.y - a.y, chord = std::hypot(dx, dy);
    if (!(chord > 0.0)) continue;
    const double bulge = v->Bulge;
    if (std::fabs(bulge) < 1e-12) {
      const double t = std::clamp(((to.x - a.x) * dx + (to.y - a.y) * dy) / (chord * chord), 0.0, 1.0);
      best = std::min(best, std::hypot(a.x + t * dx - to.x, a.y + t * dy - to.y));
      continue;
    }
    // The arc's centre lies off the chord's middle, to its left for an anticlockwise (positive) bulge.
    const double offset = (1.0 - bulge * bulge) / (4.0 * bulge);
    const sPoint c{(a.x + b.x) / 2.0 - dy * offset, (a.y + b.y) / 2.0 + dx * offset, 0.0};
    const double radius = std::hypot(a.x - c.x, a.y - c.y), fromCentre = std::hypot(to.x - c.x, to.y - c.y);
    const double sweep = 4.0 * std::atan(bulge);
    double turn = std::atan2(to.y - c.y, to.x - c.x) - std::atan2(a.y - c.y, a.x - c.x);
    if (sweep < 0.0) turn = -turn;
    turn = std::fmod(turn, 2.0 * M_PI);
    if (turn < 0.0) turn += 2.0 * M_PI;
    if (turn <= std::fabs(sweep)) best = std::min(best, std::fabs(fromCentre - radius));
  }
  return best;
}

// The roundabout's kerb circle: island, apron, inside offset, the counted circulatory lanes and the kerb
// offset, out from the centre.
double KerbCircleRadius(const JunctionRoundabout *r) {
  const int32_t lanes = std::clamp(r->CirculatoryLanes, int32_t(1), kJunctionInscribedLanesCounted);
  double radius = r->CentreIslandDiameter / 2.0 + r->ApronWidth + r->InsideLaneOffset + r->CurbOffset;
  for (int32_t i = 0; i < lanes; ++i) radius += r->CirculatoryLaneWidths[i];
  return radius;
}

// An arm whose entry or exit kerb does not run along the kerb circle: it cuts into the circle (towards the
// centre) or stops away from it, or the arm's kerbs could not be made. The inscribed circle the drawing
// labels is measured on these kerbs, so such a roundabout is not the one the record describes. The first
// such arm, with its kerbs' nearest approach to the centre (HUGE_VAL when it has no kerb line).
const JunctionArm *ArmOffTheKerbCircle(const JunctionRoundabout *r, double *nearest) {
  const double radius = KerbCircleRadius(r);
  const double tolerance = std::max(MelbrinCadEntity::_5cm(r), 0.01 * radius);
  for (void *a = r->JunctionArms.Head; a; a = static_cast<StructHeader *>(a)->Next) {
    const auto *arm = static_cast<const JunctionArm *>(a);
    *nearest = HUGE_VAL;
    if (arm->Flags & (ARM_Deleted | ARM_CalculationFailed)) return arm;
    for (const sPLine *kerb : {&arm->CalculatedEntry.OuterCurbLine, &arm->CalculatedExit.OuterCurbLine})
      if (kerb->GetFirstVertex()) *nearest = std::min(*nearest, NearestApproach(*kerb, r->Location));
    if (!(std::fabs(*nearest - radius) <= tolerance)) return arm;
    // The diameter the capacity model measured on these kerbs, which the drawing labels.
    if (arm->CalculationFlags & kArmCalcInscribedDiameter) {
      *nearest = arm->EntryIntersect.InscribedDiameter / 2.0;
      if (!(std::fabs(*nearest - radius) <= tolerance)) return arm;
    }
  }
  return nullptr;
}

// The engine's reason for an arm it left out, in its own words; empty when it gave none.
std::u16string ArmFailureText(const JunctionArm *arm) {
  char16_t text[512] = u"";
  if (arm->FailureTextID <= 0 ||
      GetPNCoreString(uint32_t(arm->FailureTextID), text, int32_t(sizeof text), nullptr, nullptr, nullptr, nullptr) != 1)
    return u"";
  return text;
}

// What the kerb circle is made of, named as the record's fields, and with withRoom the room it leaves the
// arms up to the nearest blend point: the sizes to reduce when an arm's kerbs cannot be made between the
// two. The lanes are named by the field that set their count: the record's CirculatoryLanes, else the
// widest entry's EntryLanes when it raised the standard's count.
std::u16string KerbCircleMadeOf(const JunctionRoundabout *r, const KPN_INTEROP::KMXRoundaboutDetails &d,
                                const KPN_INTEROP::KMXRoundaboutARMDetails *arms, int32_t armCount, bool withRoom) {
  const int32_t lanes = std::max(r->CirculatoryLanes, int32_t(1));
  const int32_t counted = std::min(lanes, kJunctionInscribedLanesCounted);
  double across = 0.0;
  for (int32_t i = 0; i < counted; ++i) across += r->CirculatoryLaneWidths[i];
  std::u16string field = u"the standard's count";
  if (d.CirculatoryLanes >= 1) {
    field = WFormatString(u"CirculatoryLanes %d", int(d.CirculatoryLanes));
  } else {
    const KPN_INTEROP::KMXRoundaboutARMDetails *widest = nullptr;
    for (int32_t i = 0; i < armCount; ++i)
      if (!widest || arms[i].EntryLanes > widest->EntryLanes) widest = &arms[i];
    if (widest && widest->EntryLanes > 1 && widest->EntryLanes == lanes)
      field = WFormatString(u"EntryLanes %d of arm \"%ls\"", int(widest->EntryLanes), Text(widest->Identity).c_str());
  }
  // The kerb circle holds the widths of the first lanes only: lanes beyond them lie outside it.
  const std::u16string width =
      lanes > counted ? WFormatString(u"%d circulatory lanes, of which the circle holds %d, %g across", int(lanes),
                                      int(counted), across)
                      : WFormatString(u"%d circulatory lanes, %g across", int(lanes), across);
  const double radius = KerbCircleRadius(r), nearest = NearestBlendPoint(d, arms, armCount);
  const std::u16string made = WFormatString(u"its kerb circle of radius %g (half of CentreIslandDiameter %g; ApronWidth "
                                            u"%g; %ls: %ls; KerbOffset %g)",
                                            radius, d.CentreIslandDiameter, d.ApronWidth, field.c_str(), width.c_str(),
                                            d.KerbOffset);
  if (!withRoom) return made;
  return made + WFormatString(u" leaves %g up to the nearest arm's blend point, %g from the centre: reduce these sizes "
                              u"or move the blend points out",
                              nearest - radius, nearest);
}

void RefuseWithoutLaneWidth() {
  DisplayCADText(u"ERROR roundabout skipped: its junction standard gives the circulatory lanes no width");
}

// The junction's quiet byte: the maintaining pass that the save starts shows no messages.
void SetQuietMaintenance(Junction *junction) { junction->HostData.QuietControlMaintenance = 1; }

const char16_t *ImportKey(const MelbrinCadEntity *entity) { return HostsCharText(entity->HostData.ExtraText); }

// The roundabout an earlier import made with this identity: not erased, struct id 1500, same key.
Junction *FindImportedJunction(DrawingSettings *settings, const std::u16string &identity) {
  for (void *e = settings->EntityList.Head; e; e = static_cast<StructHeader *>(e)->Next) {
    auto *entity = static_cast<MelbrinCadEntity *>(e);
    if (IsMelbrinCadEntityErased(entity, 0) == 1) continue;
    if (entity->Header.StructID != STRUCTID_JunctionRoundabout) continue;
    if (identity == ImportKey(entity)) return static_cast<Junction *>(entity);
  }
  return nullptr;
}

JunctionArm *ArmOfGuid(Junction *junction, const std::u16string &guid) {
  for (void *a = junction->JunctionArms.Head; a; a = static_cast<StructHeader *>(a)->Next) {
    auto *arm = static_cast<JunctionArm *>(a);
    if (guid == HostsCharText(arm->GUID)) return arm;
  }
  return nullptr;
}

void NumberNewJunction(DrawingSettings *settings, Junction *junction) {
  junction->HostData.ID = 1;
  for (void *e = settings->EntityList.Head; e; e = static_cast<StructHeader *>(e)->Next) {
    const int32_t next = static_cast<MelbrinCadEntity *>(e)->HostData.ID + 1;
    if (next > junction->HostData.ID) junction->HostData.ID = next;
  }
}

// The profile of the arm's road: the alignment's profile named like the alignment, else its only one.
bool FindArmProfile(DrawingSettings *settings, CADObjectIdentifier *alignment, const std::u16string &name,
                    CADObjectIdentifier *profile) {
  LinkedList profiles{};
  ListOfAlignmentsProfiles(settings, alignment, true, &profiles);
  int32_t count = 0;
  const NamedCadObject *named = nullptr;
  for (void *p = profiles.Head; p; p = static_cast<StructHeader *>(p)->Next) {
    ++count;
    auto *candidate = static_cast<const NamedCadObject *>(p);
    if (!named && name == HostsCharText(candidate->Name)) named = candidate;
  }
  if (!named && count == 1) named = static_cast<const NamedCadObject *>(profiles.Head);
  if (named) *profile = named->ObjectID;
  DropNamedCadObjectLList(&profiles);
  return named != nullptr;
}

// The engine names a new arm "Arm <n> - <alignment>" with the lowest n whose whole name no other arm has,
// so arms on differently named roads all come out as "Arm 1 - ...". The import numbers them as the engine
// means to: the lowest n that no other arm's name starts with ("Arm <n>" alone or followed by " - ").
void NumberArmName(Junction *junction, JunctionArm *arm, const std::u16string &alignmentName) {
  for (int32_t n = 1; n <= kJunctionArmSlots + 1; ++n) {
    char16_t number[128] = u"";
    if (GetPNCoreString(10940, number, int32_t(sizeof number), WFormatString(u"%i", n).c_str(), nullptr, nullptr,
                        nullptr) != 1 ||
        !number[0])
      return;  // the engine's arm text is not at hand: its name stays
    const std::u16string stem = number;
    bool taken = false;
    for (void *a = junction->JunctionArms.Head; a && !taken; a = static_cast<StructHeader *>(a)->Next) {
      if (a == arm) continue;
      const std::u16string other = HostsCharText(static_cast<JunctionArm *>(a)->Name);
      taken = other == stem || other.rfind(stem + u" - ", 0) == 0;
    }
    if (taken) continue;
    const std::u16string name = alignmentName.empty() ? stem : stem + u" - " + alignmentName;
    CopyTosChar(__FILE__, __LINE__, &arm->Name, name.c_str());
    return;
  }
}

void SetArmValues(JunctionArm *arm, const KPN_INTEROP::KMXRoundaboutARMDetails &record) {
  arm->Elevations.ElevationAtStart = record.ElevationAtStart;
  arm->Elevations.VerticalTransitionRadius = record.VerticalTransitionRadius;
  if (arm->ProfileCADObjectID.Valid) arm->Elevations.Flags &= ~kArmVerticalWithoutProfile;
  else arm->Elevations.Flags |= kArmVerticalWithoutProfile;
  // The arm's lane setters (JunctionArm::Set...LanesValue) are plain writes of these four fields; the
  // engine's junction code is not part of this module, so they are written here as the setters do.
  arm->EntryLanes = record.EntryLanes;
  arm->RoadApproachLanes = record.ApproachLanes;
  arm->ExitLanes = record.ExitLanes;
  arm->RoadExitLanes = record.DepartLanes;
  arm->RoadApproachLaneWidth = record.ApproachLaneWidth;
  arm->RoadExitLaneWidth = record.ExitLaneWidth;
  arm->RoadCentreGapWidth = record.CentreGapWidth;
}

// Steps 13 to 16 for one record.
void ImportArm(DrawingSettings *settings, Junction *junction, const KPN_INTEROP::KMXRoundaboutARMDetails &record,
               int32_t *highestArmIndex) {
  const sPoint blend{record.BlendPoint[0], record.BlendPoint[1], 0.0};
  const std::u16string alignmentName = Text(record.AlignmentName);
  const std::u16string identity = Text(record.Identity);
  sPLine polyline;
  CADObjectIdentifier alignment{}, profile{};
  bool hasProfile = false;
  if (GetNamedAlignmentObjectId(settings, alignmentName.c_str(), &alignment) == 1 &&
      ExtractAlignmentFromGeodrinAlignment(&alignment, &polyline, nullptr) == 1 && polyline.Vertices.Head)
    hasProfile = FindArmProfile(settings, &alignment, alignmentName, &profile);
  const bool empty = polyline.Vertices.Head == nullptr;

  JunctionArm *arm = ArmOfGuid(junction, identity);
  if (arm && empty) {
    RemoveJunctionArm(junction, arm, 0, 0);
    arm = nullptr;
  } else if (arm) {
    UpdateJunctionArmAlignment(junction, arm->ArmIndex, &polyline, 0, 0, 0);
    AdjustJunctionArmBlendPoint(junction, arm, &blend);
  } else if (!empty && CreateJunctionArm(junction, &arm, &alignment, alignmentName.c_str()) == 1 && arm) {
    arm->ArmIndex = ++*highestArmIndex;
    CopyTosChar(__FILE__, __LINE__, &arm->GUID, identity.c_str());
    if (!junction->JunctionArms.Head) junction->BaseArmIndex = arm->ArmIndex;
    // The engine takes the record's blend point as a pick: one nearer the centre than it first blends an arm
    // is moved out, and the engine says the pick was moved, though the import sets the record's point right
    // after and no pick was made. The command line is quiet while the arm is added; a refusal is said in
    // the import's words.
    int32_t added = -1;
    {
      int32_t *quiet = gGlobals ? &gGlobals->Quiet : nullptr;
      const int32_t wasQuiet = quiet ? *quiet : 0;
      if (quiet) *quiet = 1;
      added = AddJunctionArm(junction, arm, 0, &blend, &polyline, 0);
      if (quiet) *quiet = wasQuiet;
    }
    if (added != 1)
      DisplayCADText(WFormatString(u"roundabout \"%ls\": arm \"%ls\" on \"%ls\" left out: the junction refused it (its "
                                   u"alignment has no length, its blend point lies within 25 m of another arm's, or the "
                                   u"junction has no room for another arm)",
                                   HostsCharText(junction->HostData.Title), identity.c_str(), alignmentName.c_str())
                         .c_str());
    if (added == 1) {
      AdjustJunctionArmBlendPoint(junction, arm, &blend);
      NumberArmName(junction, arm, alignmentName);
      AddCadObjectChangeReactor(junction, &alignment, kAlignmentWatchKind, 0, arm->ArmIndex, nullptr, nullptr);
      if (hasProfile) arm->ProfileCADObjectID = profile;
    } else {
      // Refused (said above): the arm is still this import's to free.
      DeleteJunctionArm(&arm);
      arm = nullptr;
    }
  } else {
    arm = nullptr;
  }
  if (arm) SetArmValues(arm, record);
  DropsPLineVertexList(&polyline);
}

// Step 17: the first two records give the direction of travel round the junction.
void MatchDrivingConvention(Junction *junction, const KPN_INTEROP::KMXRoundaboutARMDetails *arms, int32_t armCount) {
  int32_t armsInJunction = 0;
  for (void *a = junction->JunctionArms.Head; a; a = static_cast<StructHeader *>(a)->Next) ++armsInJunction;
  if (armCount <= 2 || armsInJunction != armCount || armCount > kJunctionArmSlots) return;
  const std::u16string first = Text(arms[0].Identity), second = Text(arms[1].Identity);
  for (int32_t slot = armCount - 1; slot >= 0; --slot) {
    JunctionArm *arm = junction->ArmTable[slot].Arm;
    if (!arm) return;
    if (first != HostsCharText(arm->GUID)) continue;
    JunctionArm *next = junction->ArmTable[slot + 1 < armCount ? slot + 1 : 0].Arm;
    if (next && second != HostsCharText(next->GUID)) {
      uint16_t &side = junction->HostData.DrivingConvention;
      side = side == 2 ? 1 : 2;
      junction->CalculationState = 0;
      RecalculateJunction(junction, 0);
    }
    return;
  }
}

// Steps 4 to 19 inside the transaction; the result.
void ImportInTransaction(DrawingSettings *settings, const KPN_INTEROP::KMXRoundaboutDetails &details,
                         const KPN_INTEROP::KMXRoundaboutARMDetails *arms, int32_t armCount, Junction *junction,
                         bool *result) {
  const std::u16string identity = Text(details.Identity), standardGuid = Text(details.StandardIdentity);
  const std::u16string name = Text(details.Name);
  for (int32_t i = armCount - 1; i >= 0; --i) {
    CADObjectIdentifier alignment{};
    if (GetNamedAlignmentObjectId(settings, Text(arms[i].AlignmentName).c_str(), &alignment) == 1) continue;
    DisplayCADText(WFormatString(u"ERROR roundabout \"%ls\" skipped: the drawing has no alignment named \"%ls\" for "
                                 u"arm \"%ls\"%ls",
                                 name.c_str(), Text(arms[i].AlignmentName).c_str(), Text(arms[i].Identity).c_str(),
                                 junction ? u"; the roundabout of its earlier import is deleted" : u"")
                       .c_str());
    if (junction) {
      MelbrinCadEntity *entity = junction;
      DeleteMelbrinCadEntity(&entity);
    }
    return;
  }
  const sPoint location{details.Centre[0] - details.Origin[0], details.Centre[1] - details.Origin[1], 0.0};
  if (!junction) {
    JunctionStandard *standard = FindJunctionStandardFromGUID(settings, standardGuid.c_str(), 1);
    if (!standard) {
      DisplayCADText(WFormatString(u"ERROR roundabout \"%ls\" skipped: no junction standard has the identity \"%ls\"",
                                   name.c_str(), standardGuid.c_str())
                         .c_str());
      return;
    }
    if (!CirculatoryLanesGetAWidth(nullptr, standard)) return RefuseWithoutLaneWidth();
    CreateJunction(0, settings->DwgDatabase, &junction, JUNCTION_Roundabout, standard);
    if (!junction) {
      DisplayCADText(WFormatString(u"ERROR roundabout \"%ls\" skipped: the junction could not be created", name.c_str()).c_str());
      return;
    }
    NumberNewJunction(settings, junction);
    CopyTosChar(__FILE__, __LINE__, &junction->HostData.ExtraText, identity.c_str());
    CopyTosChar(__FILE__, __LINE__, &junction->HostData.Title, name.c_str());
    junction->Location = location;
    RecalculateJunction(junction, 0);
    SetQuietMaintenance(junction);
    InsertMelbrinCadEntityIntoDwgOrSaveUndoData(junction);
  }
  if (junction->Standard && standardGuid != HostsCharText(junction->Standard->Head.GUID))
    if (JunctionStandard *standard = FindJunctionStandardFromGUID(settings, standardGuid.c_str(), 1))
      junction->Standard = standard;
  if (!CirculatoryLanesGetAWidth(junction, junction->Standard)) return RefuseWithoutLaneWidth();
  GetNamedSurfaceObjectId(settings, Text(details.ExistingGroundSurface).c_str(), &junction->HostData.EGSurfaceCADObjectID);

  auto *roundabout = static_cast<JunctionRoundabout *>(junction);
  CopyTosChar(__FILE__, __LINE__, &junction->HostData.Title, name.c_str());
  junction->Location = location;
  junction->SurfaceConstruction.ElevationAtCenter = details.ElevationAtCentre;
  roundabout->CentreIslandDiameter = details.CentreIslandDiameter;
  roundabout->ApronWidth = details.ApronWidth;
  roundabout->CirculatoryLanes = CirculatoryLaneCount(details.CirculatoryLanes, junction->Standard, arms, armCount);
  // A negative crossfall falls the other way: the engine holds a fall and the bearing it falls towards (it draws
  // no arrow for a fall below zero, so the record's surface would be shown level).
  const bool against = details.Crossfall < 0.0;
  junction->SurfaceConstruction.CrossfallDirection = WCB2R(details.CrossfallDirection + (against ? 180.0 : 0.0));
  junction->SurfaceConstruction.Crossfall = std::fabs(details.Crossfall);
  junction->CurbOffset = details.KerbOffset;
  junction->SurfaceConstruction.Flags |= kJunctionImportedFlags;
  junction->CrownLines.Flags |= kSurfaceLinesImported;
  double &crown = roundabout->CrownLines.Primary.Fraction;
  if (!(crown >= kSmallestCrownFraction && crown <= 1.0)) crown = kDefaultCrownFraction;

  int32_t highestArmIndex = 0;
  for (void *a = junction->JunctionArms.Head; a;) {
    auto *arm = static_cast<JunctionArm *>(a);
    a = arm->Header.Next;
    bool described = false;
    for (int32_t i = 0; i < armCount && !described; ++i) described = Text(arms[i].Identity) == HostsCharText(arm->GUID);
    if (!described) RemoveJunctionArm(junction, arm, 0, 0);
    else if (arm->ArmIndex > highestArmIndex) highestArmIndex = arm->ArmIndex;
  }
  for (int32_t i = armCount - 1; i >= 0; --i) ImportArm(settings, junction, arms[i], &highestArmIndex);

  RecalculateJunction(junction, 0);
  MatchDrivingConvention(junction, arms, armCount);
  // The capacity model measures each arm's inscribed circle on the outer kerbs, which the calculation
  // builds after it: a pass measures the kerbs of the pass before. After the arms, the island or the
  // driving side changed, those are another roundabout's (the other side's, after a switch), and the
  // drawing would label that one's diameter. One more pass measures the kerbs just built.
  junction->CalculationState = 0;
  RecalculateJunction(junction, 0);
  // A roundabout whose entries do not reach its carriageway is no roundabout to report as imported: it is
  // saved for the user to see and mend, and the caller hears that the import failed.
  const int32_t shortEntries = EntriesShortOfTheCircle(junction);
  double nearest = HUGE_VAL;
  const JunctionArm *offCircle = shortEntries ? nullptr : ArmOffTheKerbCircle(roundabout, &nearest);
  const bool saved = SaveMelbrinCadEntityToDrawing(junction) == 1;
  *result = saved && shortEntries == 0 && !offCircle;
  if (!saved)
    DisplayCADText(WFormatString(u"ERROR roundabout \"%ls\" not saved: the drawing did not take it", name.c_str()).c_str());
  // A roundabout not formed stays in the drawing: the caller's user finds it there, not an empty place.
  const char16_t *const kept = saved ? u"; the roundabout is left in the drawing for mending" : u"";
  // Each refusal names the record's fields the kerb circle is made of: the sizes the caller can change.
  if (shortEntries > 0)
    DisplayCADText(WFormatString(u"ERROR roundabout \"%ls\" not formed: the entry kerbs of %d arms do not reach its "
                                 u"inscribed circle (the standard's kerb radii are too large for it): %ls: a larger "
                                 u"circle or smaller kerb radii let them reach it%ls",
                                 name.c_str(), shortEntries,
                                 KerbCircleMadeOf(roundabout, details, arms, armCount, false).c_str(), kept)
                       .c_str());
  else if (offCircle && nearest == HUGE_VAL) {
    const std::u16string why = ArmFailureText(offCircle);
    DisplayCADText(WFormatString(u"ERROR roundabout \"%ls\" not formed: the kerbs of arm \"%ls\" could not be made%ls: %ls%ls",
                                 name.c_str(), HostsCharText(offCircle->Name),
                                 why.empty() ? u"" : (u" (" + why + u")").c_str(),
                                 KerbCircleMadeOf(roundabout, details, arms, armCount, true).c_str(), kept)
                       .c_str());
  }
  else if (offCircle)
    DisplayCADText(WFormatString(u"ERROR roundabout \"%ls\" not formed: the kerbs of arm \"%ls\" (EntryLanes %d, "
                                 u"ExitLanes %d) come %.3f from its centre, off its inscribed circle of radius %.3f "
                                 u"(the standard's kerb radii do not fit it): %ls%ls",
                                 name.c_str(), HostsCharText(offCircle->Name), int(offCircle->EntryLanes),
                                 int(offCircle->ExitLanes), nearest, KerbCircleRadius(roundabout),
                                 KerbCircleMadeOf(roundabout, details, arms, armCount, false).c_str(), kept)
                       .c_str());
  // The usage analytics hear of the import; the console host stores no analytics service.
  LogDesktopAnalyticsWayPoint(u"KMX Roundabout Import", *result ? u"saved" : u"not saved", nullptr, 0);
}

}  // namespace

bool HandleKMXRoundaboutImport(DrawingSettings *settings, const KPN_INTEROP::KMXRoundaboutDetails *details,
                               const KPN_INTEROP::KMXRoundaboutARMDetails *arms, int32_t armCount) {
  if (!settings) {
    DisplayCADText(u"NO Drawing No Roundabout !");
    return false;
  }
  if (!details || armCount < 0 || (armCount > 0 && !arms)) {
    DisplayCADText(u"ERROR roundabout skipped: its record holds no details or an arm count that cannot be used");
    return false;
  }
  if (const std::u16string fault = RecordFault(*details, arms, armCount); !fault.empty()) {
    DisplayCADText((u"ERROR roundabout \"" + Text(details->Name) + u"\" skipped: " + fault).c_str());
    return false;
  }
  ScalingUnitDetails *const lengthUnit = settings->DrawingUnits;
  ScalingUnitDetails *const speedUnit = settings->ReportingSpeedUnits;
  const double lengthFactor = settings->DrawingUnitsPerMasterUnit;
  const int32_t drivingSide = settings->DrivingConvention;
  ExtractDrawingDetailsFromDrawing(settings, true, true);

  Junction *junction = FindImportedJunction(settings, Text(details->Identity));
  if (junction) SetQuietMaintenance(junction);
  bool result = false;
  VdTransactionManager *transactions = vdTransactionManager();
  if (transactions) transactions->startTransaction();
  try {
    ImportInTransaction(settings, *details, arms, armCount, junction, &result);
    if (transactions) transactions->endTransaction();
  } catch (...) {
    if (transactions) transactions->abortTransaction();
    if (!result)
      DisplayCADText((u"ERROR roundabout \"" + Text(details->Name) + u"\" not imported: the import stopped on an error")
                         .c_str());
  }
  settings->DrawingUnits = lengthUnit;
  settings->ReportingSpeedUnits = speedUnit;
  settings->DrawingUnitsPerMasterUnit = lengthFactor;
  settings->DrivingConvention = drivingSide;
  return result;
}
