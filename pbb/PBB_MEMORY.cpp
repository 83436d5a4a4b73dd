/*
** Airport stands and boarding-bridge libraries in memory (see PBB_MEMORY.h).
**
** Copies follow one pattern: the body is copied over the destination (CopyListStruct, or a plain
** assignment for the embedded definition), then every text and sub-list that the copy shares with the
** source is replaced by one of its own, and every chain link (which points into the source's arrays)
** is cleared until the chain is rebuilt from the copy's own definition.
*/
#include "pbb/PBB_MEMORY.h"

#include "clay/CLAY_HOURGLASS.h"
#include "clay/CLAY_INIFILE.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_autoload.h"
#include "db/DB_MAIN.h"
#include "db/DB_OBJATTRIB.h"
#include "db/DB_ROWS.h"
#include "db/DB_StandardObject.h"
#include "general/GEN_IDS.h"
#include "inc/GlobalVariables.h"
#include "pbb/PBB_KINEMATICS.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr const char *kSource = "PBB_MEMORY.cpp";

constexpr uint32_t kStandNameText = 10892;        // "Stand %1"
constexpr uint32_t kPoolText = 10731;             // "Pool"
constexpr uint32_t kUnnamedFileText = 10732;      // "(Unnamed)"
constexpr uint32_t kUnnamedGroupText = 10733;     // "(Unnamed)"
constexpr uint32_t kDefaultDefinitionName = 11582;
constexpr uint32_t kDefaultDefinitionSource = 11583;
constexpr uint32_t kDefaultDefinitionNotes = 11584;
// Given to files made for a drawing. DropBoardingBridgeLibraryFile compares Kind with 1 when it
// decides whether a file path has to be unlocked.
constexpr int32_t kPoolKind = 3;
constexpr int32_t kUniqueNameLimit = 10000;
constexpr int32_t kDoorAttribType = 101;
constexpr int32_t kPassengerDoorAttribType = 10101;
// Item IDs are stored in 16 bits (SetNextStandItemUniqueID casts to uint16_t), so this is the
// largest one a record can hold.
constexpr int32_t kLastUniqueID = 65535;

// The library head sits directly after the StructHeader of the file, groups and definitions, so that
// a tree parent can be any of them.
static_assert(offsetof(BoardingBridgeLibraryFile, Head) == sizeof(StructHeader));
static_assert(offsetof(BoardingBridgeLibraryGroup, Head) == sizeof(StructHeader));
static_assert(offsetof(BoardingBridgeDefinition, Head) == sizeof(StructHeader));
// Named items and aircraft attributes share the places of DrawFlags and UniqueID.
static_assert(offsetof(AirportStandObjectAttrib, DrawFlags) == offsetof(AirportStandHeader, DrawFlags));
static_assert(offsetof(AirportStandObjectAttrib, UniqueID) == offsetof(AirportStandHeader, UniqueID));

// Does not check the record type: record must be a library file, group or definition, the three
// types whose head is asserted above to follow the StructHeader. Any other record would be read at
// the wrong place.
BoardingBridgeLibraryHead *LibraryHead(void *record) {
  return reinterpret_cast<BoardingBridgeLibraryHead *>(static_cast<char *>(record) + sizeof(StructHeader));
}
// This list and the three below hand out the addresses of the text fields, not the texts, so that
// DropTexts and OwnTexts can change the fields in place. OwnTexts pairs two lists by index, so
// both sides have to come from the same function.
std::array<sChar **, 7> HeadTexts(BoardingBridgeLibraryHead *h) {
  return {&h->Name, &h->Notes, &h->Source, &h->Description, &h->WebSite, &h->PictureFilename, &h->GUID};
}
std::array<sChar **, 3> ItemTexts(AirportStandHeader *h) { return {&h->Name, &h->Notes, &h->ApronText}; }
std::array<sChar **, 3> AircraftTexts(AirportStandAircraft *a) { return {&a->Name, &a->Notes, &a->Source}; }
std::array<sChar **, 4> StandTexts(AirportStand *s) {
  return {&s->ApronText, &s->Terminal, &s->GateNumber, &s->CAADesignation};
}

template <size_t N>
void DropTexts(const std::array<sChar **, N> &texts) {
  for (sChar **t : texts) DropsChar(t);
}
// After a body copy: every text of destination becomes its own copy of the shared record. 1; -1 when
// memory runs out.
template <size_t N>
int32_t OwnTexts(const std::array<sChar **, N> &destination, const std::array<sChar **, N> &source) {
  int32_t status = 1;
  // Each destination pointer is cleared before its copy is tried, and the loop goes on after a
  // failure. A failed copy therefore leaves a null text and never one still shared with the
  // source, which would later be freed twice. A null source text stays null and is no failure.
  for (size_t i = 0; i < N; ++i) {
    *destination[i] = nullptr;
    if (*source[i] && CopysChars(kSource, __LINE__, destination[i], *source[i]) != 1) status = -1;
  }
  return status;
}

// Returns a reference, so callers can assign through it as well as read it. It dereferences
// gGlobals without a test; each caller has to check that first.
BoardingBridgeLibraryFile *&CurrentBridgeFile() { return gGlobals->CurrentBoardingBridgeFile; }

// Clears the pointers only; the other values of each position stay. chain must have
// kBridgeLegPositions entries. BuildBridgeLegPositionTree puts the links back later from the legs
// of the bridge that owns the copy.
void ClearChainLinks(BridgeLegPosition *chain) {
  for (int32_t i = 0; i < kBridgeLegPositions; ++i) {
    chain[i].Leg = nullptr;
    chain[i].Parent = chain[i].FirstChild = chain[i].SecondChild = nullptr;
  }
}

// The text id formatted with n as %1.
void FormatNumbered(uint32_t textID, int32_t n, char16_t *buffer, int32_t bufferChars) {
  // The number goes in as text, because the core string takes its %1 as a string. The buffer size
  // is passed on as bytes, hence bufferChars * 2: a buffer of 256 characters is given as 512.
  char16_t number[16];
  WFormat(number, 16, u"%li", n);
  GetPNCoreString(textID, buffer, bufferChars * 2, number, nullptr, nullptr, nullptr);
}

// ---- Library tree ------------------------------------------------------------------------------------

void AppendChild(void *parent, void *child) {
  // Adds at the end of the sibling chain, so children keep the order in which they were appended.
  // The child's own NextSibling is cleared first: a stale link there would splice foreign records
  // into the chain.
  BoardingBridgeLibraryHead *p = LibraryHead(parent);
  LibraryHead(child)->Parent = parent;
  LibraryHead(child)->NextSibling = nullptr;
  if (!p->FirstChild) {
    p->FirstChild = child;
    return;
  }
  void *last = p->FirstChild;
  while (LibraryHead(last)->NextSibling) last = LibraryHead(last)->NextSibling;
  LibraryHead(last)->NextSibling = child;
}

// Takes record out of its parent's children, so that no tree link is left pointing at it.
void UnhookChild(void *record) {
  // The children of a parent are chained one way, so a record that is not the first child can only
  // be taken out by finding the sibling in front of it. With children A, B, C, removing B makes A
  // point to C; removing A makes B the parent's FirstChild.
  BoardingBridgeLibraryHead *h = LibraryHead(record);
  if (h->Parent) {
    BoardingBridgeLibraryHead *p = LibraryHead(h->Parent);
    if (p->FirstChild == record) {
      p->FirstChild = h->NextSibling;
    } else {
      for (void *c = p->FirstChild; c; c = LibraryHead(c)->NextSibling)
        if (LibraryHead(c)->NextSibling == record) {
          LibraryHead(c)->NextSibling = h->NextSibling;
          break;
        }
    }
  }
  // The record's own children are not dropped with it. They lose their Parent pointer but stay in
  // the file's record list.
  for (void *c = h->FirstChild; c; c = LibraryHead(c)->NextSibling) LibraryHead(c)->Parent = nullptr;
  // With its links cleared the record can be unhooked again without effect, since the parent
  // branch is then skipped.
  h->Parent = h->NextSibling = h->FirstChild = nullptr;
}

// The IDs of new groups and definitions of file: one above the counter, which a read raises to the
// IDs stored in the file. Those are outside data and may already be the largest ID: the counter then
// stays there and a new record takes the lowest ID that neither the file nor a record of it holds,
// rather than wrapping to negative IDs.
cCounterIDs LibraryRecordIDs(BoardingBridgeLibraryFile *file) {
  return cCounterIDs(&file->IDCounter, [file](cLowestFreeIDs &held) {
    held.Hold(file->Head.ID);
    for (void *r = file->Records.Head; r; r = RecordHeader(r)->Next) held.Hold(LibraryHead(r)->ID);
  });
}

int32_t NextLibraryRecordID(BoardingBridgeLibraryFile *file) { return LibraryRecordIDs(file).Next(); }

// Places a new group or definition of file under parent (or the file) with the next ID.
void PlaceInFile(BoardingBridgeLibraryFile *file, void *parent, void *record) {
  // ParentID is stored beside the pointer because ValidateBoardingBridgeLibraryFile rebuilds the
  // tree from the IDs alone. The new ID is taken before the record enters Records, so the record's
  // own old ID is not counted among those held. From AddToLList on, the file owns the record and
  // frees it in ReleaseBoardingBridgeLibraryFileData.
  if (!parent) parent = file;
  BoardingBridgeLibraryHead *h = LibraryHead(record);
  h->File = file;
  h->ParentID = LibraryHead(parent)->ID;
  h->ID = NextLibraryRecordID(file);
  AppendChild(parent, record);
  AddToLList(record, &file->Records);
}

// The loop ends because DropBoardingBridgeLeg takes each leg out of the list before freeing it,
// which moves Head on. The other drop loops in this code rely on the same behaviour of their drop
// functions.
void DropLegList(LinkedList *legs) {
  while (legs->Head) DropBoardingBridgeLeg(static_cast<BoardingBridgeLeg *>(legs->Head));
}

// ---- Stand items -------------------------------------------------------------------------------------

template <typename Item>
Item *AllocateItem(int16_t structID) {
  // Callers count on a zeroed record. AddBoardingBridgeToStand, for example, clones into the
  // definition inside a new bridge, and the clone starts by freeing whatever texts and legs that
  // definition points to.
  return static_cast<Item *>(AllocateMemory(structID, int32_t(sizeof(Item)), kSource, __LINE__));
}

// Appends to destination a copy of every record of source made by copy. 1; -1 when one failed (the
// copies made stay in destination).
template <typename Item>
int32_t CopyItemList(LinkedList *destination, const LinkedList *source, int16_t structID,
                     int32_t (*copy)(Item *, const Item *)) {
  // Each record joins the destination list before it is filled, so a partly copied one is still
  // found and freed with the list. The copy functions must therefore leave the record's list links
  // alone. A failed copy lets the loop go on and is reported at the end; a failed allocation stops
  // it at once.
  int32_t status = 1;
  for (auto *s = static_cast<const Item *>(source->Head); s; s = static_cast<const Item *>(RecordHeader(s)->Next)) {
    Item *d = AllocateItem<Item>(structID);
    if (!d) return -1;
    AddToLList(d, destination);
    if (copy(d, s) != 1) status = -1;
  }
  return status;
}

// Call this after the body copy, when both heads still share their text pointers. The const_cast
// is there because ItemTexts takes a mutable head; the source texts are only read.
int32_t CopyItemHead(AirportStandHeader *destination, const AirportStandHeader *source) {
  return OwnTexts(ItemTexts(destination), ItemTexts(const_cast<AirportStandHeader *>(source)));
}

// An outline is one block of variable size: the record followed by its vertices. The allocation,
// the count and the memcpy must all use the same n. The fields are copied one by one so that the
// StructHeader of the new block, with its own list links, is not overwritten.
AirportStandAircraftOutline *CopyOutline(const AirportStandAircraftOutline *source) {
  const int32_t n = source->NumberOfVertexes;
  auto *o = static_cast<AirportStandAircraftOutline *>(
      AllocateMemory(STRUCTID_AirportStandAircraftOutline, AircraftOutlineSize(n), kSource, __LINE__));
  if (!o) return nullptr;
  o->Drawn = source->Drawn;
  o->DataType = source->DataType;
  o->Closed = source->Closed;
  o->NumberOfVertexes = source->NumberOfVertexes;
  std::memcpy(OutlineVertices(o), OutlineVertices(const_cast<AirportStandAircraftOutline *>(source)),
              size_t(n) * sizeof(AircraftOutlineVertex));
  return o;
}

// Frees the texts, unlinks and frees the record. Returns 1.
template <size_t N>
int32_t FreeWithTexts(void *record, const std::array<sChar **, N> &texts) {
  // The texts array holds addresses inside record, so the texts must go before the record is
  // released. Unlinking also comes first, or the list would keep a link into freed memory.
  DropTexts(texts);
  RemoveFromList(record);
  RELEASE_RECORD(record);
  return 1;
}

// The attribute's Data has contents of its own, which DropObjectAttribData frees before the record
// goes.
void DropAttribute(AirportStandObjectAttrib *a) {
  RemoveFromList(a);
  DropObjectAttribData(&a->Data);
  RELEASE_RECORD(a);
}

// ---- Demonstration set-up ----------------------------------------------------------------------------

constexpr int32_t kMetre = 1000000;  // micrometres
// Leg sizes and angles are 32-bit integers in these two units: 45 * kDegree is 45000, and 15 *
// kMetre is 15000000. An int32_t in micrometres reaches about 2147 metres.
constexpr int32_t kDegree = 1000;    // thousandths of a degree

AirportStandCentreLine *AddDemoCentreLine(AirportStand *stand, double x, double y, double angleDegrees) {
  // Positions and lengths of stand items are in drawing units, so metres go through kMetre to
  // micrometres and then through f. The leg sizes in BuildDemonstrationStand stay in micrometres
  // and are not multiplied by f. Angles here are radians: -45 degrees becomes about -0.785.
  const double f = StandUnitFactor(stand);
  auto *line = AllocateItem<AirportStandCentreLine>(STRUCTID_AirportStandCentreLine);
  if (!line) return nullptr;
  SetNextStandItemUniqueID(line, &stand->CentreLines);
  AddToLList(line, &stand->CentreLines);
  line->Head.Location = sPoint{x * kMetre * f, y * kMetre * f, 0.0};
  line->Angle = angleDegrees * GEN_PI / 180.0;
  line->Length = 50.0 * kMetre * f;
  // Makes two stop points, at the start of the line and 5 metres along it. The caller puts its
  // aircraft on the second. When one cannot be allocated the line is returned with fewer stops,
  // which the caller has to check.
  for (double offset : {0.0, 5.0}) {
    auto *stop = AllocateItem<AirportStandStopPoint>(STRUCTID_AirportStandStopPoint);
    if (!stop) return line;
    SetNextStandItemUniqueID(stop, &line->StopPoints);
    AddToLList(stop, &line->StopPoints);
    stop->Offset = offset * kMetre * f;
  }
  return line;
}

// The demonstration stand of the test set-up around bridge (already in the stand's list).
void BuildDemonstrationStand(AirportStand *stand, AirportStandBoardingBridge *bridge) {
  bridge->CillAngle = 0.0;
  // Kept as it has always been: 2.0 database units, not scaled by the drawing-unit factor.
  bridge->CillHeight = 2.0;
  BoardingBridgeDefinition *d = &bridge->Definition;
  // Both legs are appended to the definition inside the bridge, so the bridge owns them and
  // DropStandBoardingBridge frees them. If either cannot be made, the bridge stays in the stand as
  // it is and the set-up ends.
  BoardingBridgeLeg *first = NewBoardingBridgeLeg(d);
  BoardingBridgeLeg *second = NewBoardingBridgeLeg(d);
  if (!first || !second) return;
  first->RotundaDiamater = 1 * kMetre;
  first->TunnelWidth = first->TunnelHeight = 2 * kMetre;
  first->ParkedLength = 10 * kMetre;
  // Level 0 is the physical limit. The horizontal angle may run from -80000 to 80000 thousandths
  // of a degree, so the second leg's parked angle of 45000 lies inside it.
  SetLegLimit(&first->HorizontalAngleLimits, 0, -80 * kDegree, 80 * kDegree);
  second->RotundaDiamater = 3 * kMetre;
  second->TunnelWidth = second->TunnelHeight = 2 * kMetre;
  second->ParkedLength = 15 * kMetre;
  second->ParkedHorizontalAngle = 45 * kDegree;
  SetLegLimit(&second->HorizontalAngleLimits, 0, -80 * kDegree, 80 * kDegree);
  // The tunnel can telescope between 10 and 25 metres, a range that includes its parked length of
  // 15 metres.
  SetLegLimit(&second->LengthLimits, 0, 10 * kMetre, 25 * kMetre);
  second->ServiceStairsWidth = 1 * kMetre;
  second->ServiceStairsLength = 4 * kMetre;
  second->ServiceStairNumberOfSteps = 20;
  second->ServicePlatformWidth = 2 * kMetre;
  second->ServicePlatformLength = 3 * kMetre;
  // 80 as the set-up has always had it: the cab buffer (64) and 16, the value LegServicePlatformFlag
  // answers, not the service-platform bit 8 itself.
  second->Flags = 80;
  second->BufferWidth = second->BufferHeight = 2 * kMetre;
  second->BufferParkedLength = 4 * kMetre;
  second->BufferParkedHorizontalAngle = 45 * kDegree;
  SetLegLimit(&second->BufferHorizontalAngleLimits, 0, -80 * kDegree, 80 * kDegree);
  // The parked chain is worked out from the legs, so this must follow the leg values set above.
  ParkBoardingBridge(stand, bridge, bridge->ParkedLegPossitions);

  ObjectMapEntry *vehicle = nullptr;
  // A missing default vehicle is no failure: the centre lines and stop points are still made, only
  // without aircraft.
  if (FindDefaultVehicle(nullptr, &vehicle) != 1) vehicle = nullptr;
  const struct {
    double x, y, angle;
    const char16_t *door;
  } lines[] = {{20.0, 25.0, -45.0, u"L1"}, {30.0, 20.0, -90.0, u"L2"}};
  for (const auto &l : lines) {
    AirportStandCentreLine *line = AddDemoCentreLine(stand, l.x, l.y, l.angle);
    if (!line || !vehicle) continue;
    // The aircraft goes on the last stop point, the one at 5 metres. When Tail equals Head only
    // the first stop was made, and the line stays empty.
    auto *stop = static_cast<AirportStandStopPoint *>(line->StopPoints.Tail);
    if (!stop || stop == line->StopPoints.Head) continue;
    AirportStandAircraft *aircraft = CreateStandAircraft(stand, vehicle);
    if (!aircraft) continue;
    AddToLList(aircraft, &stop->Aircraft);
    // The door is looked up among the attributes of the new aircraft. If none matches, nothing is
    // assigned and the aircraft still stands on its stop point.
    AssignAircraftDoorToBridge(stand, bridge, aircraft, 0, l.door);
  }
  // Docking comes last, when both centre lines have their aircraft and the doors have been
  // assigned to the bridge.
  DockStandAircraft(stand, nullptr, nullptr, nullptr);
}

}  // namespace

int32_t ReadInBoardingBridgeLibraryThroughSlot(const char16_t *path, BoardingBridgeLibraryFile **file) {
  using Reader = int32_t (*)(const char16_t *, int32_t, int32_t *, BoardingBridgeLibraryFile **);
  // kServiceAbsent means that nobody could be asked, which is not the same as a failed read.
  // GetDefaultBoardingBridgeDefinition depends on the difference: on kServiceAbsent it keeps the
  // stored default, on a failed read it clears it.
  if (!gGlobals || GVInt32(gGlobals, GONE_DB)) return kServiceAbsent;
  auto reader = reinterpret_cast<Reader>(GVSlot(gGlobals, SLOT_ReadInBoardingBridgeLibrary));
  if (!reader) return kServiceAbsent;
  // The reader wants a place for this answer, but it is not passed on to the caller.
  int32_t superseded = 0;
  return reader(path, 1, &superseded, file);
}

// ---- Stands ------------------------------------------------------------------------------------------

int32_t CreateAirportStand(int32_t temporary, void *drawingKey, AirportStand **out) {
  // *out must be null on entry. If it already holds a stand, nothing is made and the answer is
  // still 1, so 1 does not prove that a new stand exists.
  if (!out || *out) return 1;
  // Takes a reference on the drawing's settings for the life of the stand; DropAirportStand gives
  // it back.
  DrawingSettings *settings = AllocateDrawingSettings(drawingKey, 0);
  if (!settings) return -1;
  auto *stand = static_cast<AirportStand *>(AllocateMemory(STRUCTID_AirportStand, int32_t(sizeof(AirportStand)), kSource, __LINE__));
  if (!stand) {
    // Sound behaviour: a stand that could not be made holds no reference and is reported as a failure.
    ReleaseDrawingSettings(&settings);
    return -1;
  }
  // Owner records which settings the reference is held on. DropAirportStand falls back on it when
  // HostData has no settings.
  stand->Header.Owner = settings;
  AddToLList(stand, &settings->EntityList);
  SetHostDataDrawingScaleData(stand, uint8_t(temporary ? 1 : 0), 0, settings, 0.0);
  char16_t name[256];
  // The title is built from HostData.ID, so it comes after the host data has been set up. An ID of
  // 7 gives "Stand 7".
  FormatNumbered(kStandNameText, stand->HostData.ID, name, 256);
  CopyTosChar(kSource, __LINE__, &stand->HostData.Title, name);
  stand->StopPointMarkerLength = 1000000;
  *out = stand;
  return 1;
}

int32_t CloneAirportStand(AirportStand *destination, const AirportStand *source, int32_t renumber) {
  // Copying a stand onto itself must stop here, because the next step empties the destination and
  // would destroy the source with it.
  if (!destination || !source || destination == source) return 1;
  auto *src = const_cast<AirportStand *>(source);
  // The destination keeps the drawing it holds its reference on.
  DrawingSettings *own = destination->HostData.Settings;
  DropAirportStandData(destination);
  // The plain values are assigned one by one rather than as a whole struct, so that the
  // destination's Header, and with it its place in its drawing's entity list, is left alone.
  destination->Location = source->Location;
  destination->Offset = source->Offset;
  destination->Angle = source->Angle;
  destination->Flags = source->Flags;
  destination->StopPointMarkerLength = source->StopPointMarkerLength;
  destination->ApronLevel = source->ApronLevel;
  OwnTexts(StandTexts(destination), StandTexts(src));
  CloneHostInterfaceData(&destination->HostData, &source->HostData);
  if (own) destination->HostData.Settings = own;
  // Must follow CloneHostInterfaceData, which brings the source's number along; numbering earlier
  // would be overwritten.
  if (renumber) SetUniqueObjectNumber(destination);
  CopyItemList<AirportStandBoardingBridge>(&destination->BoardingBridges, &source->BoardingBridges,
                                           STRUCTID_AirportStandBoardingBridge, CopyStandBoardingBridge);
  CopyItemList<AirportStandService>(&destination->Services, &source->Services, STRUCTID_AirportStandService,
                                    CopyStandService);
  CopyItemList<AirportStandCentreLine>(&destination->CentreLines, &source->CentreLines,
                                       STRUCTID_AirportStandCentreLine, CopyStandCentreLine);
  // Needs the bridges and the aircraft both in place. The copies keep the UniqueIDs of their
  // originals, so each docked aircraft finds the matching bridge in the new stand by its ID, and
  // the chains then point to the copy's own legs.
  RelinkDockedBridges(destination);
  return 1;
}

// Empties the stand but keeps the record, its place in the list and its plain values such as
// Location. CloneAirportStand uses it to clear a destination, DropAirportStand as a step towards
// freeing the stand.
int32_t DropAirportStandData(AirportStand *stand) {
  if (!stand) return 1;
  DropHostInterfaceData(&stand->HostData);
  DropTexts(StandTexts(stand));
  while (stand->BoardingBridges.Head)
    DropStandBoardingBridge(static_cast<AirportStandBoardingBridge *>(stand->BoardingBridges.Head));
  while (stand->Services.Head) DropStandService(static_cast<AirportStandService *>(stand->Services.Head));
  while (stand->CentreLines.Head) DropStandCentreLine(static_cast<AirportStandCentreLine *>(stand->CentreLines.Head));
  return 1;
}

int32_t DropAirportStand(AirportStand **stand) {
  if (!stand || !*stand) return 1;
  AirportStand *s = *stand;
  *stand = nullptr;
  // Read before DropAirportStandData, which drops the host data this pointer comes from.
  DrawingSettings *settings =
      s->HostData.Settings ? s->HostData.Settings : static_cast<DrawingSettings *>(s->Header.Owner);
  s->HostData.WrappingEntity = nullptr;
  RemoveFromList(s);
  DropAirportStandData(s);
  // The reference is given back only after the stand has left the settings' EntityList and its
  // data is gone, so nothing of the stand still needs the settings.
  ReleaseDrawingSettings(&settings);
  RELEASE_RECORD(s);
  return 1;
}

AirportStandBoardingBridge *AddBoardingBridgeToStand(AirportStand *stand, const AirportStandBoardingBridge *templateBridge,
                                                     const BoardingBridgeDefinition *definition, const sPoint *point) {
  if (!stand) return nullptr;
  auto *bridge = AllocateItem<AirportStandBoardingBridge>(STRUCTID_AirportStandBoardingBridge);
  if (!bridge) return nullptr;
  // This definition is embedded in the bridge and never allocated on its own, so its type has to
  // be written into its header by hand.
  bridge->Definition.Header.StructID = STRUCTID_BoardingBridgeDefinition;
  SetNextStandItemUniqueID(bridge, &stand->BoardingBridges);
  // From here the stand owns the bridge; the returned pointer is only borrowed.
  AddToLList(bridge, &stand->BoardingBridges);
  if (point) bridge->Head.Location = *point;
  // With any test flag set, the demonstration stand is built instead, and both the template and
  // the definition are ignored.
  if (BoardingBridgeTestFlags() != 0) {
    BuildDemonstrationStand(stand, bridge);
    return bridge;
  }
  // The template gives its name and its cill values only. Its definition is not taken over: the
  // legs come from the definition argument, and without one the bridge has none.
  if (templateBridge) {
    if (templateBridge->Head.Name) CopysChars(kSource, __LINE__, &bridge->Head.Name, templateBridge->Head.Name);
    bridge->CillAngle = templateBridge->CillAngle;
    bridge->CillHeight = templateBridge->CillHeight;
  }
  if (definition) CloneBoardingBridgeDefinition(&bridge->Definition, definition, 1);
  // Follows the clone, since the parked positions are derived from the legs the bridge has by now.
  ParkBoardingBridge(stand, bridge, bridge->ParkedLegPossitions);
  return bridge;
}

int32_t CopyStandBoardingBridge(AirportStandBoardingBridge *destination, const AirportStandBoardingBridge *source) {
  if (!destination || !source) return -1;
  CopyListStruct(destination, source);
  int32_t status = CopyItemHead(&destination->Head, &source->Head);
  // The body copy shares the source definition's texts and legs: forget them before the deep copy.
  for (sChar **t : HeadTexts(&destination->Definition.Head)) *t = nullptr;
  // CloneBoardingBridgeDefinition begins by freeing whatever the destination definition holds.
  // Without these resets it would free the texts and legs that still belong to the source bridge.
  destination->Definition.VersionTexts[0] = destination->Definition.VersionTexts[1] = nullptr;
  destination->Definition.Legs = LinkedList{};
  // The body copy brought over a Self that points to the source's definition. It must be right
  // before the clone, which keeps the destination's header as it finds it.
  destination->Definition.Header.Self = &destination->Definition;
  if (CloneBoardingBridgeDefinition(&destination->Definition, &source->Definition, 1) != 1) status = -1;
  // The copied links still point to the source's legs, so they are cleared and then rebuilt from
  // the cloned ones. No stand is passed here; RelinkDockedBridges builds the chain again with the
  // stand once the whole stand has been copied.
  ClearChainLinks(destination->ParkedLegPossitions);
  BuildBridgeLegPositionTree(nullptr, destination, destination->ParkedLegPossitions);
  return status;
}

// A service has no sub-lists, so after the body copy only its three head texts need copies of
// their own.
int32_t CopyStandService(AirportStandService *destination, const AirportStandService *source) {
  if (!destination || !source) return -1;
  CopyListStruct(destination, source);
  return CopyItemHead(&destination->Head, &source->Head);
}

int32_t CopyStandCentreLine(AirportStandCentreLine *destination, const AirportStandCentreLine *source) {
  if (!destination || !source) return -1;
  CopyListStruct(destination, source);
  int32_t status = CopyItemHead(&destination->Head, &source->Head);
  // The body copy left the source's list head here. Appending to it would hang the copies onto the
  // source's own stop points, so the list starts empty. CopyStandStopPoint does the same for its
  // aircraft.
  destination->StopPoints = LinkedList{};
  if (CopyItemList<AirportStandStopPoint>(&destination->StopPoints, &source->StopPoints, STRUCTID_AirportStandStopPoint,
                                          CopyStandStopPoint) != 1)
    status = -1;
  return status;
}

int32_t CopyStandStopPoint(AirportStandStopPoint *destination, const AirportStandStopPoint *source) {
  if (!destination || !source) return -1;
  CopyListStruct(destination, source);
  int32_t status = CopyItemHead(&destination->Head, &source->Head);
  destination->Aircraft = LinkedList{};
  if (CopyItemList<AirportStandAircraft>(&destination->Aircraft, &source->Aircraft, STRUCTID_AirportStandAircraft,
                                         CopyStandAircraft) != 1)
    status = -1;
  return status;
}

int32_t CopyStandAircraft(AirportStandAircraft *destination, const AirportStandAircraft *source) {
  if (!destination || !source) return -1;
  CopyListStruct(destination, source);
  int32_t status = OwnTexts(AircraftTexts(destination), AircraftTexts(const_cast<AirportStandAircraft *>(source)));
  destination->Attributes = destination->Outlines = LinkedList{};
  // Only the chain links are cleared. BridgeUniqueID stays, because RelinkDockedBridges uses it to
  // find the bridge and build the chain again.
  for (AircraftDockedBridge &d : destination->DockedBridges) ClearChainLinks(d.DockedLegPossitions);
  for (auto *o = static_cast<const AirportStandAircraftOutline *>(source->Outlines.Head); o;
       o = static_cast<const AirportStandAircraftOutline *>(RecordHeader(o)->Next)) {
    AirportStandAircraftOutline *copy = CopyOutline(o);
    if (!copy) return -1;
    AddToLList(copy, &destination->Outlines);
  }
  for (auto *a = static_cast<const AirportStandObjectAttrib *>(source->Attributes.Head); a;
       a = static_cast<const AirportStandObjectAttrib *>(RecordHeader(a)->Next)) {
    auto *copy = AllocateItem<AirportStandObjectAttrib>(STRUCTID_AirportStandObjectAttrib);
    if (!copy) return -1;
    AddToLList(copy, &destination->Attributes);
    copy->DrawFlags = a->DrawFlags;
    // The attribute keeps its ID: door assignments of the aircraft refer to doors through
    // DoorAttribUniqueID and would lose them if the copies were renumbered.
    copy->UniqueID = a->UniqueID;
    if (CopyObjectAttribData(&copy->Data, &a->Data) != 1) status = -1;
  }
  return status;
}

int32_t DropStandBoardingBridge(AirportStandBoardingBridge *bridge) {
  if (!bridge) return 1;
  // Only the contents of the definition are dropped. It lies inside the bridge record, so
  // DropBoardingBridgeDefinition, which releases the record itself, must not be used on it.
  DropBoardingBridgeDefinitionData(&bridge->Definition);
  return FreeWithTexts(bridge, ItemTexts(&bridge->Head));
}

int32_t DropStandService(AirportStandService *service) {
  if (!service) return 1;
  return FreeWithTexts(service, ItemTexts(&service->Head));
}

int32_t DropStandCentreLine(AirportStandCentreLine *line) {
  if (!line) return 1;
  while (line->StopPoints.Head) DropStandStopPoint(static_cast<AirportStandStopPoint *>(line->StopPoints.Head));
  return FreeWithTexts(line, ItemTexts(&line->Head));
}

int32_t DropStandStopPoint(AirportStandStopPoint *stop) {
  if (!stop) return 1;
  while (stop->Aircraft.Head) DropStandAircraft(static_cast<AirportStandAircraft *>(stop->Aircraft.Head));
  return FreeWithTexts(stop, ItemTexts(&stop->Head));
}

int32_t DropStandAircraft(AirportStandAircraft *aircraft) {
  if (!aircraft) return 1;
  while (aircraft->Attributes.Head) DropAttribute(static_cast<AirportStandObjectAttrib *>(aircraft->Attributes.Head));
  // Outlines hold no texts and carry their vertices in the same block, so unlinking and releasing
  // the record is enough.
  while (void *o = aircraft->Outlines.Head) {
    RemoveFromList(o);
    RELEASE_RECORD(o);
  }
  return FreeWithTexts(aircraft, AircraftTexts(aircraft));
}

// ID 0 means "none" and is never looked up, so items not yet numbered are not found by it. Works
// for every record that has its UniqueID at the place AirportStandHeader has it, and returns the
// first match.
void *FindStandItemByUniqueID(const LinkedList *list, int32_t id) {
  if (!list || id == 0) return nullptr;
  for (void *i = list->Head; i; i = RecordHeader(i)->Next)
    if (static_cast<AirportStandHeader *>(i)->UniqueID == id) return i;
  return nullptr;
}

int32_t SetNextStandItemUniqueID(void *item, const LinkedList *list) {
  if (!item) return 0;
  // The new ID is one above the highest in use; gaps are not filled. IDs 1, 2 and 5 give 6. The
  // item itself is skipped, so it makes no difference whether it is already in the list. Without a
  // list the answer is 1.
  int32_t highest = 0;
  if (list)
    for (void *i = list->Head; i; i = RecordHeader(i)->Next)
      if (i != item && static_cast<AirportStandHeader *>(i)->UniqueID > highest)
        highest = static_cast<AirportStandHeader *>(i)->UniqueID;
  int32_t id = highest + 1;
  // Only reached with a list, since highest stays 0 without one.
  if (highest >= kLastUniqueID) {
    // Sound behaviour: 65535 + 1 would wrap to 0, which means "none"; the smallest free id is taken.
    cLowestFreeIDs ids(kLastUniqueID);
    for (void *i = list->Head; i; i = RecordHeader(i)->Next)
      if (i != item) ids.Hold(static_cast<AirportStandHeader *>(i)->UniqueID);
    id = ids.Take();
  }
  static_cast<AirportStandHeader *>(item)->UniqueID = uint16_t(id);
  return id;
}

int32_t RelinkDockedBridges(AirportStand *stand) {
  if (!stand) return 1;
  // Parked chains are rebuilt first, one for each bridge; the docked chains of the aircraft
  // follow.
  for (auto *b = static_cast<AirportStandBoardingBridge *>(stand->BoardingBridges.Head); b; b = NextRecord(b))
    BuildBridgeLegPositionTree(stand, b, b->ParkedLegPossitions);
  for (auto *l = static_cast<AirportStandCentreLine *>(stand->CentreLines.Head); l; l = NextRecord(l))
    for (auto *s = static_cast<AirportStandStopPoint *>(l->StopPoints.Head); s; s = NextRecord(s))
      for (auto *a = static_cast<AirportStandAircraft *>(s->Aircraft.Head); a; a = NextRecord(a))
        for (AircraftDockedBridge &d : a->DockedBridges) {
          auto *bridge = static_cast<AirportStandBoardingBridge *>(
              FindStandItemByUniqueID(&stand->BoardingBridges, d.BridgeUniqueID));
          if (bridge) {
            BuildBridgeLegPositionTree(stand, bridge, d.DockedLegPossitions);
          } else {
            // The bridge is not on this stand, or the entry was free already. Setting the ID to 0
            // marks the entry as unused, and the cleared links leave no pointer to legs of a
            // bridge that is gone.
            d.BridgeUniqueID = 0;
            ClearChainLinks(d.DockedLegPossitions);
          }
        }
  return 1;
}

int32_t AssignAircraftDoorToBridge(AirportStand *stand, AirportStandBoardingBridge *bridge, AirportStandAircraft *aircraft,
                                   int32_t cabBuffer, const char16_t *doorName) {
  if (!stand || !bridge || !aircraft) return -1;
  // An empty name must be turned away here: the substring search below would find it in every text
  // and assign the first door.
  if (!doorName || !doorName[0]) return 0;
  // BridgeUniqueID 0 marks a free entry. When all entries are taken the answer is 0, the same as
  // for a door that is not found; -1 is kept for missing arguments.
  AircraftDoorAssignment *slot = nullptr;
  for (AircraftDoorAssignment &d : aircraft->Doors)
    if (d.BridgeUniqueID == 0) {
      slot = &d;
      break;
    }
  if (!slot) return 0;
  const std::u16string_view wanted(doorName);
  // Takes the first door in list order whose name or text contains doorName. The match is
  // case-sensitive and on part of the text, so "L1" is also found in "L10". The entry is written
  // only on a match, so a miss leaves it free for the next call.
  for (auto *a = static_cast<AirportStandObjectAttrib *>(aircraft->Attributes.Head); a; a = NextRecord(a)) {
    const int32_t type = a->Data.ObjectAttribTypeID;
    if (type != kDoorAttribType && type != kPassengerDoorAttribType) continue;
    if (std::u16string_view(sCharPtr(a->Data.Name)).find(wanted) == std::u16string_view::npos &&
        std::u16string_view(sCharPtr(a->Data.Text)).find(wanted) == std::u16string_view::npos)
      continue;
    slot->BridgeUniqueID = bridge->Head.UniqueID;
    slot->BridgeCabinBuffer = uint16_t(cabBuffer);
    slot->DoorAttribUniqueID = a->UniqueID;
    return 1;
  }
  return 0;
}

int32_t GetUniqueName(const AirportStandHeader *firstItem, uint32_t textID, char16_t *buffer, int32_t bufferChars) {
  if (!buffer || bufferChars < 1) return -1;
  // Tries the numbers from 1 upwards until no item has the formatted name, ignoring case. If items
  // use the names for 1 and 2, the buffer gets the name for 3 and the answer is 3.
  int32_t n = 1;
  for (; n < kUniqueNameLimit; ++n) {
    FormatNumbered(textID, n, buffer, bufferChars);
    bool taken = false;
    for (const AirportStandHeader *i = firstItem; i && !taken; i = static_cast<const AirportStandHeader *>(i->Header.Next))
      taken = WStrICmp(sCharPtr(i->Name), buffer) == 0;
    if (!taken) return n;
  }
  // Reached with n at 10000, after 1 to 9999 were all taken. This last name is given without
  // comparing it.
  FormatNumbered(textID, n, buffer, bufferChars);
  return n;
}

// ---- Library records ---------------------------------------------------------------------------------

BoardingBridgeLibraryFile *NewBoardingBridgeLibraryFile(DrawingSettings *owner, const char16_t *name) {
  auto *file = static_cast<BoardingBridgeLibraryFile *>(
      AllocateMemory(STRUCTID_BoardingBridgeLibraryFile, int32_t(sizeof(BoardingBridgeLibraryFile)), kSource, __LINE__));
  if (!file) return nullptr;
  // The file itself holds ID 1 and the counter stands there, so the first group or definition gets
  // 2. ParentID 0 marks the file as the root of the tree.
  file->IDCounter = 1;
  file->Head.ID = 1;
  file->Head.ParentID = 0;
  file->Head.File = file;
  AddDefaultUserToUsersTable(&file->Users.Head, &file->Users.Tail, file, 0);
  // A file with an owner belongs to that drawing and stays out of the global list of open
  // libraries. Storing it as the drawing's BoardingBridgePool is left to the caller.
  if (owner) {
    file->OwnerSettings = owner;
    file->Kind = kPoolKind;
  }
  // Makes the new file current when there is no current one or no library is open. It has to be
  // tested before the file joins the global list below, which would make that list non-empty.
  if (gGlobals && (!CurrentBridgeFile() || !gGlobals->BoardingBridgeLibraryFiles.Head)) CurrentBridgeFile() = file;
  if (name && name[0]) {
    CopyTosChar(kSource, __LINE__, &file->Head.Name, name);
  } else if (owner) {
    CoreStringTosChar(kSource, __LINE__, &file->Head.Name, kPoolText, nullptr, nullptr, nullptr, nullptr);
    file->IsPool = 1;
  } else {
    CoreStringTosChar(kSource, __LINE__, &file->Head.Name, kUnnamedFileText, nullptr, nullptr, nullptr, nullptr);
  }
  if (!owner && gGlobals) AddToLList(file, &gGlobals->BoardingBridgeLibraryFiles);
  return file;
}

// parent may be the file, a group or a definition; null places the group directly under the file.
// The file owns the group, and the returned pointer is borrowed.
BoardingBridgeLibraryGroup *NewBoardingBridgeLibraryGroup(BoardingBridgeLibraryFile *file, void *parent,
                                                          const char16_t *name) {
  if (!file) return nullptr;
  auto *group = static_cast<BoardingBridgeLibraryGroup *>(
      AllocateMemory(STRUCTID_BoardingBridgeLibraryGroup, int32_t(sizeof(BoardingBridgeLibraryGroup)), kSource, __LINE__));
  if (!group) return nullptr;
  if (name && name[0])
    CopyTosChar(kSource, __LINE__, &group->Head.Name, name);
  else
    CoreStringTosChar(kSource, __LINE__, &group->Head.Name, kUnnamedGroupText, nullptr, nullptr, nullptr, nullptr);
  PlaceInFile(file, parent, group);
  return group;
}

BoardingBridgeDefinition *NewBoardingBridgeDefinition(BoardingBridgeLibraryFile *file, void *parent,
                                                      DrawingSettings *settings,
                                                      const BoardingBridgeDefinition *templateDefinition) {
  // Without a file the definition goes into the drawing's own pool. When there is neither, nothing
  // is made and the answer is null.
  if (!file && settings) file = settings->BoardingBridgePool;
  if (!file) return nullptr;
  auto *d = static_cast<BoardingBridgeDefinition *>(
      AllocateMemory(STRUCTID_BoardingBridgeDefinition, int32_t(sizeof(BoardingBridgeDefinition)), kSource, __LINE__));
  if (!d) return nullptr;
  if (templateDefinition) {
    // Must come before PlaceInFile: the clone overwrites the whole head with the template's ID and
    // clears the file and tree links, which PlaceInFile then sets for the new record.
    CloneBoardingBridgeDefinition(d, templateDefinition, 1);
  } else {
    CoreStringTosChar(kSource, __LINE__, &d->Head.Name, kDefaultDefinitionName, nullptr, nullptr, nullptr, nullptr);
    CoreStringTosChar(kSource, __LINE__, &d->Head.Source, kDefaultDefinitionSource, nullptr, nullptr, nullptr, nullptr);
    CoreStringTosChar(kSource, __LINE__, &d->Head.Notes, kDefaultDefinitionNotes, nullptr, nullptr, nullptr, nullptr);
  }
  PlaceInFile(file, parent, d);
  // The first definition of a file becomes its current one; later ones leave that choice alone.
  if (!file->CurrentDefinition) file->CurrentDefinition = d;
  const DrawingSettings *units = settings ? settings : (gGlobals ? &gGlobals->TemplateDrawingSettings : nullptr);
  if (units) d->EditingUnits = units->LibraryUnits;
  return d;
}

BoardingBridgeLeg *NewBoardingBridgeLeg(BoardingBridgeDefinition *definition) {
  if (!definition) return nullptr;
  auto *leg = static_cast<BoardingBridgeLeg *>(
      AllocateMemory(STRUCTID_BoardingBridgeLeg, int32_t(sizeof(BoardingBridgeLeg)), kSource, __LINE__));
  if (!leg) return nullptr;
  leg->TunnelBoxSections = 1;
  // Legs are appended, so the order of the calls is the order of the legs in the bridge. The
  // definition owns them.
  AddToLList(leg, &definition->Legs);
  return leg;
}

int32_t CloneBoardingBridgeDefinition(BoardingBridgeDefinition *destination, const BoardingBridgeDefinition *source,
                                      int32_t withLegs) {
  // Cloning onto itself is refused, because the next step would free the texts and legs about to
  // be copied.
  if (!destination || !source || destination == source) return -1;
  DropBoardingBridgeDefinitionData(destination);
  // The header holds the record's own identity and list links. It is saved across the assignment,
  // which would otherwise tie the destination into the source's list.
  const StructHeader header = destination->Header;
  *destination = *source;
  destination->Header = header;
  BoardingBridgeLibraryHead &h = destination->Head;
  // The copy belongs to no file and no tree until PlaceInFile is called. For the definition inside
  // a stand's bridge it stays that way.
  h.File = nullptr;
  h.Parent = h.NextSibling = h.FirstChild = nullptr;
  auto *src = const_cast<BoardingBridgeDefinition *>(source);
  int32_t status = OwnTexts(HeadTexts(&h), HeadTexts(&src->Head));
  for (int32_t i = 0; i < 2; ++i) {
    destination->VersionTexts[i] = nullptr;
    if (source->VersionTexts[i] &&
        CopysChars(kSource, __LINE__, &destination->VersionTexts[i], source->VersionTexts[i]) != 1)
      status = -1;
  }
  // Cleared in either case: with withLegs 0 the copy has no legs at all, rather than sharing the
  // source's.
  destination->Legs = LinkedList{};
  if (!withLegs) return status;
  for (auto *l = static_cast<const BoardingBridgeLeg *>(source->Legs.Head); l;
       l = static_cast<const BoardingBridgeLeg *>(RecordHeader(l)->Next)) {
    auto *leg = static_cast<BoardingBridgeLeg *>(
        AllocateMemory(STRUCTID_BoardingBridgeLeg, int32_t(sizeof(BoardingBridgeLeg)), kSource, __LINE__));
    if (!leg) return -1;
    CopyListStruct(leg, l);
    // Forgets the shared text before the copy, so that a failed copy leaves the leg without a name
    // and not with the source's.
    leg->BufferName = nullptr;
    AddToLList(leg, &destination->Legs);
    if (l->BufferName && CopysChars(kSource, __LINE__, &leg->BufferName, l->BufferName) != 1) status = -1;
  }
  return status;
}

// Frees the texts and legs but not the record, and leaves the tree links and numbers as they are.
// This is what makes it fit for the definition embedded in a bridge too.
int32_t DropBoardingBridgeDefinitionData(BoardingBridgeDefinition *definition) {
  if (!definition) return 1;
  DropTexts(HeadTexts(&definition->Head));
  DropsChar(&definition->VersionTexts[0]);
  DropsChar(&definition->VersionTexts[1]);
  DropLegList(&definition->Legs);
  return 1;
}

int32_t DropBoardingBridgeDefinition(BoardingBridgeDefinition *definition) {
  if (!definition) return 1;
  // The file and its drawing may both point to this definition as their current one; those
  // pointers are cleared before the record goes. A definition without a file has no such pointers
  // to clear.
  if (BoardingBridgeLibraryFile *file = definition->Head.File) {
    if (file->CurrentDefinition == definition) file->CurrentDefinition = nullptr;
    if (file->OwnerSettings && file->OwnerSettings->CurrentBoardingBridgeDefinition == definition)
      file->OwnerSettings->CurrentBoardingBridgeDefinition = nullptr;
  }
  UnhookChild(definition);
  DropBoardingBridgeDefinitionData(definition);
  RemoveFromList(definition);
  RELEASE_RECORD(definition);
  return 1;
}

int32_t DropBoardingBridgeLeg(BoardingBridgeLeg *leg) {
  if (!leg) return 1;
  DropsChar(&leg->BufferName);
  RemoveFromList(leg);
  RELEASE_RECORD(leg);
  return 1;
}

int32_t DropBoardingBridgeLibraryGroup(BoardingBridgeLibraryGroup *group) {
  if (!group) return 1;
  // Dropping a group does not drop what is under it: its children lose their parent and stay in
  // the file's records.
  UnhookChild(group);
  return FreeWithTexts(group, HeadTexts(&group->Head));
}

// Empties the file but keeps its record and its FilePath; DropBoardingBridgeLibraryFile frees
// those two.
int32_t ReleaseBoardingBridgeLibraryFileData(BoardingBridgeLibraryFile *file) {
  if (!file) return 1;
  DropTexts(HeadTexts(&file->Head));
  DropsChar(&file->Version);
  file->CurrentDefinition = nullptr;
  file->Head.FirstChild = nullptr;
  while (void *r = file->Records.Head) {
    // The whole tree goes: no child chain needs mending on the way.
    LibraryHead(r)->Parent = nullptr;
    LibraryHead(r)->FirstChild = LibraryHead(r)->NextSibling = nullptr;
    // Without a file, DropBoardingBridgeDefinition skips its search for current-definition
    // pointers. The file's own was cleared above, and a pool's drawing is seen to in
    // DropBoardingBridgeLibraryFile.
    LibraryHead(r)->File = nullptr;
    // Records holds definitions and groups only; whatever is not a definition is dropped as a
    // group.
    if (RecordHeader(r)->StructID == STRUCTID_BoardingBridgeDefinition)
      DropBoardingBridgeDefinition(static_cast<BoardingBridgeDefinition *>(r));
    else
      DropBoardingBridgeLibraryGroup(static_cast<BoardingBridgeLibraryGroup *>(r));
  }
  ReleaseUserList(static_cast<User *>(file->Users.Head));
  file->Users = LinkedList{};
  return 1;
}

int32_t DropBoardingBridgeLibraryFile(BoardingBridgeLibraryFile **file) {
  if (!file || !*file) return 1;
  BoardingBridgeLibraryFile *f = *file;
  *file = nullptr;
  // The outside pointers to the file (current file, the drawing's pool and its current definition)
  // are cleared first, before any of its memory is freed.
  if (gGlobals && CurrentBridgeFile() == f) CurrentBridgeFile() = nullptr;
  if (f->OwnerSettings && f->OwnerSettings->BoardingBridgePool == f) {
    f->OwnerSettings->BoardingBridgePool = nullptr;
    f->OwnerSettings->CurrentBoardingBridgeDefinition = nullptr;
  }
  RemoveFromList(f);
  // Unlocking needs the path, so it comes before FilePath is dropped. Files without a path, or
  // with a Kind of 1 or less, have no lock to give back.
  if (sCharLen(f->FilePath) > 0 && f->Kind > 1) UnlockMelbrinFile(f->FilePath);
  ReleaseBoardingBridgeLibraryFileData(f);
  DropsChar(&f->FilePath);
  RELEASE_RECORD(f);
  return 1;
}

// Does nothing to the definition and answers 1. Freeing one is the work of
// DropBoardingBridgeDefinition.
int32_t ReleaseBoardingBridgeDefinition(BoardingBridgeDefinition *) { return 1; }
int32_t ValidateBoardingBridgeDefinition(BoardingBridgeDefinition *definition) {
  if (definition) definition->Head.UseCounter = 0;
  return 1;
}
int32_t ResetBoardingBridgePointerIDs(BoardingBridgeDefinition *definition) {
  return ValidateBoardingBridgeDefinition(definition);
}

int32_t ValidateBoardingBridgeLibraryFile(BoardingBridgeLibraryFile *file) {
  if (!file) return 1;
  file->CurrentDefinition = nullptr;
  // Links that came with the records cannot be relied on, so all of them are cleared in a pass of
  // their own. AppendChild follows sibling links to the end of a chain and would run into old ones
  // if clearing and building were mixed.
  file->Head.Parent = file->Head.NextSibling = file->Head.FirstChild = nullptr;
  for (void *r = file->Records.Head; r; r = RecordHeader(r)->Next) {
    BoardingBridgeLibraryHead *h = LibraryHead(r);
    h->File = file;
    h->Parent = h->NextSibling = h->FirstChild = nullptr;
  }
  // The file stores its records' IDs but no counter: new records number on from the highest stored
  // one, so that a group made after a read never takes the ID of a stored record (the tree and the
  // default definition are found by ID).
  file->IDCounter = std::max(file->IDCounter, file->Head.ID);
  for (void *r = file->Records.Head; r; r = RecordHeader(r)->Next)
    file->IDCounter = std::max(file->IDCounter, LibraryHead(r)->ID);
  // Sound behaviour, the same as the junction standards files': a record whose ID is 0 or repeats an
  // earlier one's takes a new ID above every ID of the file (the lowest ID the file does not hold when
  // the highest leaves no room), so that each child has one parent, the first record of an ID.
  cCounterIDs ids = LibraryRecordIDs(file);
  // Example: the file has ID 1 and two records both have 5. The first keeps 5, the second becomes
  // 6, and every record with ParentID 5 goes under the first. The file is marked as modified
  // because its IDs now differ from the stored ones.
  for (void *r = file->Records.Head; r; r = RecordHeader(r)->Next)
    if (ids.Renew(&LibraryHead(r)->ID)) file->Modified = 1;
  // Each record goes under the first record (the file first) whose ID equals its ParentID; a record is
  // never its own parent, so a stored self-reference cannot make a loop of one.
  for (void *r = file->Records.Head; r; r = RecordHeader(r)->Next) {
    const int32_t parentID = LibraryHead(r)->ParentID;
    void *parent = nullptr;
    // A ParentID of 0 also counts as the file, so records stored without a parent appear at the
    // top level.
    if (parentID == 0 || parentID == file->Head.ID) {
      parent = file;
    } else {
      for (void *p = file->Records.Head; p && !parent; p = RecordHeader(p)->Next)
        if (p != r && LibraryHead(p)->ID == parentID) parent = p;
    }
    // A record whose parent ID matches nothing stays in Records, where it can still be found by
    // its ID, but has no place in the tree.
    if (parent) AppendChild(parent, r);
  }
  return 1;
}

BoardingBridgeDefinition *GetDefaultBoardingBridgeDefinition() {
  if (!gGlobals) return nullptr;
  EngineSettings &s = gGlobals->CurrentSettings;
  // An empty path means that no default has been chosen.
  if (!s.DefaultBoardingBridgeLibraryFile[0]) return nullptr;
  BoardingBridgeLibraryFile *file = nullptr;
  // An open library is used before anything is read from disk; paths are compared without regard
  // to case.
  for (auto *f = static_cast<BoardingBridgeLibraryFile *>(gGlobals->BoardingBridgeLibraryFiles.Head); f && !file;
       f = NextRecord(f))
    if (f->FilePath && WStrICmp(sCharPtr(f->FilePath), s.DefaultBoardingBridgeLibraryFile) == 0) file = f;
  if (!file) {
    HourGlassCursorOn();
    const int32_t read = ReadInBoardingBridgeLibraryThroughSlot(s.DefaultBoardingBridgeLibraryFile, &file);
    HourGlassCursorOff();
    // Sound behaviour: without the library reader nothing is known about the default, so it is kept
    // rather than cleared as if it named nothing.
    if (read == kServiceAbsent) return nullptr;
    // A failed read may still have handed back a file. Dropping it also sets file to null, which
    // leads to the clearing of the default below.
    if (read != 1 && file) DropBoardingBridgeLibraryFile(&file);
    // The file is added to the open libraries only if it is in no list yet, so it is never linked
    // twice.
    if (file && !file->Header.OwnerList) AddToLList(file, &gGlobals->BoardingBridgeLibraryFiles);
  }
  if (file) {
    // The library becomes the current one even if the wanted definition turns out not to be in it.
    CurrentBridgeFile() = file;
    for (void *r = file->Records.Head; r; r = RecordHeader(r)->Next)
      if (LibraryHead(r)->ID == s.DefaultBoardingBridgeDefintionID) {
        if (RecordHeader(r)->StructID == STRUCTID_BoardingBridgeDefinition) return static_cast<BoardingBridgeDefinition *>(r);
        // IDs are unique within a file, so a group with this ID means that no definition has it,
        // and the search can stop.
        break;
      }
  }
  // The default leads nowhere, so it is forgotten both in memory and in the user's INI file. The
  // next call then returns null at once instead of trying to read the library again.
  s.DefaultBoardingBridgeDefintionID = 0;
  s.DefaultBoardingBridgeLibraryFile[0] = 0;
  const char16_t *ini = gGlobals->UserINIFileInForce;
  PNWritePrivateProfileInt(u"BoardingBridge", u"DefaultBoardingBridgeDefintionID", 0, ini);
  PNWritePrivateProfileString(u"BoardingBridge", u"DefaultBoardingBridgeLibraryFile", u"", ini);
  return nullptr;
}

// ---- Leg limits --------------------------------------------------------------------------------------

int32_t LegLimitLevelBit(int32_t level) { return level >= 0 && level <= 2 ? 1 << level : 0; }

// Answers the level's bit and not 1: level 2 gives 4 when defined. Test the result against zero. A
// level outside 0 to 2 has no bit and counts as undefined.
int32_t IsLegLimitDefined(const BridgeLegLimits *limits, int32_t level) {
  return limits ? limits->LimitDefined & LegLimitLevelBit(level) : 0;
}

int32_t AnyLegLimitDefined(const BridgeLegLimits *limits) { return limits && (limits->LimitDefined & 7) ? 1 : 0; }

int32_t SetLegLimit(BridgeLegLimits *limits, int32_t level, int32_t a, int32_t b) {
  const int32_t bit = LegLimitLevelBit(level);
  if (!limits || !bit) return 0;
  limits->LimitDefined |= bit;
  // The two values may come in either order: 80000 and -80000 are stored as minimum -80000 and
  // maximum 80000.
  const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
  // The order is that of the levels: 0 physical, 1 recommended, 2 preferred. The bit test above
  // has already turned away any level that would index outside these arrays.
  int32_t *mins[] = {&limits->MinPhysical, &limits->MinRecomended, &limits->MinPreferred};
  int32_t *maxs[] = {&limits->MaxPhysical, &limits->MaxRecomended, &limits->MaxPreferred};
  *mins[level] = lo;
  *maxs[level] = hi;
  return 1;
}

// Marks the level as defined and leaves its values as they are, unlike SetLegLimit.
int32_t SetLegLimitDefined(BridgeLegLimits *limits, int32_t level) {
  const int32_t bit = LegLimitLevelBit(level);
  if (!limits || !bit) return 0;
  limits->LimitDefined |= bit;
  return 1;
}

namespace {
// Does not check level, which must be 0 to 2, nor whether that level is defined; both are up to
// the callers.
int32_t LimitValue(const BridgeLegLimits *l, int32_t max, int32_t level) {
  const int32_t mins[] = {l->MinPhysical, l->MinRecomended, l->MinPreferred};
  const int32_t maxs[] = {l->MaxPhysical, l->MaxRecomended, l->MaxPreferred};
  return max ? maxs[level] : mins[level];
}
}  // namespace

int32_t GetLegLimitOuter(const BridgeLegLimits *limits, int32_t max) {
  if (!limits) return 0;
  // A defined physical limit decides alone, even if another level reaches further out.
  if (IsLegLimitDefined(limits, 0)) return LimitValue(limits, max, 0);
  const bool recommended = IsLegLimitDefined(limits, 1), preferred = IsLegLimitDefined(limits, 2);
  if (recommended && preferred) {
    // Without a physical limit the wider of the two counts. With recommended 10 to 20 and
    // preferred 12 to 25, the minimum is 10 and the maximum 25.
    const int32_t a = LimitValue(limits, max, 1), b = LimitValue(limits, max, 2);
    return max ? (a > b ? a : b) : (a < b ? a : b);
  }
  if (recommended) return LimitValue(limits, max, 1);
  if (preferred) return LimitValue(limits, max, 2);
  // Nothing is defined. As 0 can also be a real limit, callers that need to tell the two apart
  // have to ask AnyLegLimitDefined.
  return 0;
}

int32_t GetLegLimitAtLevel(const BridgeLegLimits *limits, int32_t max, int32_t level) {
  if (!limits) return 0;
  if (level > 2) level = 2;
  // Falls back from the wanted level towards the physical one. Asked for level 2 with only 0 and 1
  // defined, it answers the recommended value. The physical value is the last resort and is
  // returned without a check that it is defined.
  for (int32_t l = level; l > 0; --l)
    if (IsLegLimitDefined(limits, l)) return LimitValue(limits, max, l);
  return LimitValue(limits, max, 0);
}

// The answer is 16 and not the leg's own flag bit, so it must not be tested against
// LEG_ServicePlatform.
int32_t LegServicePlatformFlag(const BoardingBridgeLeg *leg) {
  return leg && (leg->Flags & LEG_ServicePlatform) ? 16 : 0;
}

// Without the globals the answer is 0, and AddBoardingBridgeToStand then takes its normal path.
int32_t BoardingBridgeTestFlags() { return gGlobals ? gGlobals->BoardingBridgeTestFlags : 0; }
