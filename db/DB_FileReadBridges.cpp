/*
** The airport-stand records' stored forms (see DB_FileReadBridges.h). The long fields of a leg and of a
** definition run over tables of their names and offsets, so that writer and reader list the same fields
** in the same order.
*/
#include "db/DB_FileReadBridges.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_FileReadJson.h"
#include "db/DB_FileReadLibrary.h"
#include "db/DB_MAIN.h"
#include "db/DB_OBJATTRIB.h"
#include "db/DB_ROWS.h"
#include "inc/GlobalVariables.h"
#include "pbb/PBB_MEMORY.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>

namespace {

using recordstream::Ok;
using recordstream::Version;
using recordstream::Fail;
// The logged line number is the one inside this function, so entries from the library reader and
// the stand reader look alike. Both call it once, at the end of a failed read.
void LogCorrupt() { EventLog(__FILE__, __LINE__, u"Data is corrupt", nullptr, nullptr, nullptr); }

// Version rules (absolute data version).
constexpr int64_t kDefinitionGUIDFrom = 150051;
// The two versions part the records. Data of version 160000 holds a GUID for a definition but not
// its Description, WebSite and PictureFilename. A file record or group of that version has no
// stored GUID, since theirs came in together with the texts.
constexpr int64_t kLibraryTextsFrom = 180133;  // the file record's, groups' and definitions' texts


// These bits of LimitDefined tell which max/min pairs are stored after it. A mask of 5 (0x1 and
// 0x4) means four longs follow: the physical pair, then the preferred pair, with nothing for the
// recommended one. The bits are part of the stored form, so their values must not change.
constexpr uint32_t kLimitPhysical = 0x1;
constexpr uint32_t kLimitRecommended = 0x2;
constexpr uint32_t kLimitPreferred = 0x4;

// A 32-bit field of a record by its stored name.
struct LongField {
  // Points to a string literal, which lives as long as the program, so the tables need not own or
  // copy it.
  const char16_t *Key;
  // Bytes from the start of the record. It is only meaningful with a pointer to the same record
  // type that the entry was made for.
  size_t Offset;
};
// The empty u"" literal joins the stringized member name and makes it a char16_t string:
// LONG_FIELD(L, TunnelWidth) gives the key u"TunnelWidth". Renaming a member therefore changes the
// key handed to the stream, and that includes names with odd spelling such as RotundaDiamater.
#define LONG_FIELD(Record, member) LongField{u"" #member, offsetof(Record, member)}

// The cast trusts the table: nothing checks that the member at the offset is a 32-bit integer. A
// member of another width put into a table would compile and then be read and written with the
// wrong number of bytes.
int32_t &LongAt(void *record, size_t offset) {
  return *reinterpret_cast<int32_t *>(static_cast<char *>(record) + offset);
}

// The order of the table is the order in the stream. Adding, removing or moving an entry changes
// the stored form in both directions at once, so older data would need a version test around the
// new field.
void WriteLongFields(WriteStreamDetails *stream, void *record, std::initializer_list<LongField> fields) {
  for (const LongField &f : fields) WriteLongToStream(stream, f.Key, LongAt(record, f.Offset));
}
// Takes the same tables as the writer and fills the record in place, with no status test between
// fields. Callers look at the status before they use a value that steers further reading.
void ReadLongFields(ReadStreamDetails *stream, void *record, std::initializer_list<LongField> fields) {
  for (const LongField &f : fields) ReadLongFromStream(stream, f.Key, &LongAt(record, f.Offset));
}

// The tagged items of a record: each "ObjectType" other than 0 handed to read while the status is 1.
template <typename Read>
void ReadTaggedItems(ReadStreamDetails *stream, Read read) {
  // The tag starts at 0 and is put back to 0 before each later read. If a read leaves it
  // untouched, the loop ends instead of handing out the previous tag again. The loop also ends on
  // a failed status, so callers must test the status afterwards to tell a proper end from a
  // failure.
  int32_t tag = 0;
  ReadLongFromStream(stream, u"ObjectType", &tag);
  while (Ok(stream->Status) && tag != 0) {
    read(tag);
    tag = 0;
    ReadLongFromStream(stream, u"ObjectType", &tag);
  }
}

using L = BoardingBridgeLeg;

// Step 1 of a leg, after "Flags" and before the sections.
const std::initializer_list<LongField> kLegLeading = {
    LONG_FIELD(L, ParkedLength),      LONG_FIELD(L, ParkedHorizontalAngle), LONG_FIELD(L, ParkedVerticalAngle),
    LONG_FIELD(L, TunnelHeight),      LONG_FIELD(L, TunnelWidth)};
// These follow the stored number of sections but come before the sizes of the individual sections,
// which are stored only after this table and the optional platform table.
const std::initializer_list<LongField> kLegAfterSections = {
    LONG_FIELD(L, DropBetweenSections), LONG_FIELD(L, RotundaDiamater),    LONG_FIELD(L, StartFixedWidth),
    LONG_FIELD(L, StartFixedHeight),    LONG_FIELD(L, StartVerticalPivotOffset), LONG_FIELD(L, EndFixedWidth),
    LONG_FIELD(L, EndFixedHeight),      LONG_FIELD(L, EndVerticalPivotOffset), LONG_FIELD(L, TyreDiameter),
    LONG_FIELD(L, TyreWidth),           LONG_FIELD(L, AxleWidth),          LONG_FIELD(L, SupportOffset),
    LONG_FIELD(L, SupportWidth),        LONG_FIELD(L, SupportLength),      LONG_FIELD(L, SupportAngle)};
// Stored only for a leg whose Flags have LEG_ServicePlatform. Without the flag nothing is read,
// and the fields keep the values the leg was allocated with.
const std::initializer_list<LongField> kLegPlatform = {
    LONG_FIELD(L, ServicePlatformOffset), LONG_FIELD(L, ServicePlatformWidth), LONG_FIELD(L, ServicePlatformLength),
    LONG_FIELD(L, ServicePlatformStep),   LONG_FIELD(L, ServiceStairsOffset),  LONG_FIELD(L, ServiceStairsWidth),
    LONG_FIELD(L, ServiceStairsLength),   LONG_FIELD(L, ServiceStairNumberOfSteps)};
// Stored only for a leg with LEG_CabBuffer, after BufferName and before the three buffer limits.
const std::initializer_list<LongField> kLegBuffer = {
    LONG_FIELD(L, BufferHeight), LONG_FIELD(L, BufferWidth), LONG_FIELD(L, BufferParkedLength),
    LONG_FIELD(L, BufferParkedHorizontalAngle), LONG_FIELD(L, BufferParkedVerticalAngle)};

using D = BoardingBridgeDefinition;
// Stored between EditingUnits and the first leg's tag. The offsets are taken from the whole
// definition, not from its Head.
const std::initializer_list<LongField> kDefinitionLongs = {
    LONG_FIELD(D, DefaultTerminalGateCillHeight), LONG_FIELD(D, VerticalSpeed), LONG_FIELD(D, HorizontalSpeed),
    LONG_FIELD(D, CabRotationRate),               LONG_FIELD(D, ParkZoneWidth), LONG_FIELD(D, ParkZoneLength)};

// ---- Legs ---------------------------------------------------------------------------------------------------

int32_t ReadLimits(ReadStreamDetails *stream, BridgeLegLimits *limits) {
  // The mask has to come first because it decides how many longs follow. The order below,
  // physical, recommended, preferred and max before min, must match
  // WriteBoardingBridgeLimitsToStream.
  ReadLongFromStream(stream, u"LimitDefined", &limits->LimitDefined);
  // The mask is not acted on after a failed read, as its bits would then choose pairs on no basis.
  if (!Ok(stream->Status)) return stream->Status;
  const uint32_t defined = uint32_t(limits->LimitDefined);
  if (defined & kLimitPhysical) {
    ReadLongFromStream(stream, u"MaxPhysical", &limits->MaxPhysical);
    ReadLongFromStream(stream, u"MinPhysical", &limits->MinPhysical);
  }
  // A pair whose bit is clear is not in the stream at all. Its fields are left as they were, so
  // users of the limits have to look at LimitDefined before taking a value.
  if (defined & kLimitRecommended) {
    ReadLongFromStream(stream, u"MaxRecomended", &limits->MaxRecomended);
    ReadLongFromStream(stream, u"MinRecomended", &limits->MinRecomended);
  }
  if (defined & kLimitPreferred) {
    ReadLongFromStream(stream, u"MaxPreferred", &limits->MaxPreferred);
    ReadLongFromStream(stream, u"MinPreferred", &limits->MinPreferred);
  }
  return stream->Status;
}

// A leg after its "ObjectType", by the same rules as its writer.
void ReadLeg(ReadStreamDetails *stream, BoardingBridgeLeg *leg) {
  // Flags come first because they decide below whether the platform, fork and buffer parts are in
  // the stream. Testing a different flag here than in WriteBoardingBridgeLegToStream would shift
  // every later value of the data.
  ReadLongFromStream(stream, u"Flags", &leg->Flags);
  ReadLongFields(stream, leg, kLegLeading);
  int32_t sections = 0;
  ReadLongFromStream(stream, u"TunnelBoxSections", &sections);
  // The count is held in a local until it has been read and checked, because it bounds the loop
  // that writes into leg->Sections.
  if (!Ok(stream->Status)) return;
  if (sections < 0 || sections > kBridgeLegSections) {
    // Sound behaviour: the section table holds four; more would be read past it.
    Fail(stream);
    return;
  }
  // Set only once the count is within the table, so a leg refused above keeps the count it was
  // allocated with and later code does not walk past its sections.
  leg->TunnelBoxSections = sections;
  ReadLongFields(stream, leg, kLegAfterSections);
  if (leg->Flags & LEG_ServicePlatform) ReadLongFields(stream, leg, kLegPlatform);
  // Runs up to the checked local count. Sections beyond it are not stored and stay as allocated.
  for (int32_t i = 0; i < sections; ++i) {
    BridgeLegSection &s = leg->Sections[i];
    ReadLongFromStream(stream, u"SectionHeight", &s.SectionHeight);
    ReadLongFromStream(stream, u"SectionLength", &s.SectionLength);
    ReadLongFromStream(stream, u"SectionWidth", &s.SectionWidth);
  }
  // The list holds pointers, so the limits of the leg itself are filled. The order length,
  // horizontal angle, vertical angle is that of the writer's three separate calls.
  for (BridgeLegLimits *l : {&leg->LengthLimits, &leg->HorizontalAngleLimits, &leg->VerticalAngleLimits})
    ReadLimits(stream, l);
  // The gap limits sit between the three common limits and the buffer part. A leg with both
  // LEG_Fork and LEG_CabBuffer has them in that order.
  if (leg->Flags & LEG_Fork) ReadLimits(stream, &leg->DoubleHeadedGapLimits);
  if (leg->Flags & LEG_CabBuffer) {
    ReadsCharFromStream(stream, u"BufferName", &leg->BufferName);
    ReadLongFields(stream, leg, kLegBuffer);
    for (BridgeLegLimits *l : {&leg->BufferLengthLimits, &leg->BufferHorizontalAngleLimits, &leg->BufferVerticalAngleLimits})
      ReadLimits(stream, l);
  }
}

// ---- Stand items ------------------------------------------------------------------------------------------------

void WriteStandCheckLongs(WriteStreamDetails *stream) {
  // Key i belongs to entry i of kAirportStandCheckLongs. The four longs close a stand's data, and
  // ReadStandCheckLongs compares them to see whether the reader ended where the writer did.
  static const char16_t *const kKeys[4] = {u"Check[0]", u"Check[1]", u"Check[2]", u"Check[3]"};
  for (int32_t i = 0; i < 4; ++i) WriteLongToStream(stream, kKeys[i], kAirportStandCheckLongs[i]);
}
void ReadStandCheckLongs(ReadStreamDetails *stream) {
  static const char16_t *const kKeys[4] = {u"Check[0]", u"Check[1]", u"Check[2]", u"Check[3]"};
  // All four longs are read even after a mismatch, since the read stands before the comparison.
  // This keeps the stream position the same whatever the values are.
  bool same = true;
  for (int32_t i = 0; i < 4; ++i) {
    int32_t value = 0;
    ReadLongFromStream(stream, kKeys[i], &value);
    same = same && value == kAirportStandCheckLongs[i];
  }
  // Only a mismatch in a stream that read well is logged here. Failing the stream then makes
  // ReadAirportStandFromStream log it as corrupt too, so a mismatch leaves two entries in the log,
  // while a failed read leaves only the second.
  if (Ok(stream->Status) && !same) {
    EventLog(__FILE__, __LINE__, u"Data is truncated", nullptr, nullptr, nullptr);
    Fail(stream);
  }
}

// Writes the aircraft with its tag, then its outlines and attributes as tagged items of their own.
// There is no count and no end mark for them: the reader gives them to the aircraft it read last,
// so they must follow directly, before the next aircraft's tag.
void WriteAircraft(WriteStreamDetails *stream, AirportStandAircraft *a) {
  WriteLongToStream(stream, u"ObjectType", STRUCTID_AirportStandAircraft);
  WriteShortToStream(stream, u"DrawFlags", a->DrawFlags);
  WriteLongToStream(stream, u"NoseWheelOffsetFromStopPoint", a->NoseWheelOffsetFromStopPoint);
  WritesCharToStream(stream, u"Name", a->Name);
  WritesCharToStream(stream, u"Notes", a->Notes);
  WritesCharToStream(stream, u"Source", a->Source);
  // Each slot is written, empty ones as well, and no count is stored. Writer and reader must
  // therefore walk the same number of slots, and changing the size of Doors changes the stored
  // form.
  for (const AircraftDoorAssignment &d : a->Doors) {
    WriteShortToStream(stream, u"DoorAttribUniqueID", d.DoorAttribUniqueID);
    // An empty slot is its zero ID and nothing more. A used slot takes three shorts, an empty one
    // takes one, and the reader makes the same test.
    if (d.DoorAttribUniqueID == 0) continue;
    WriteShortToStream(stream, u"BridgeUniqueID", d.BridgeUniqueID);
    WriteShortToStream(stream, u"BridgeCabinBuffer", d.BridgeCabinBuffer);
  }
  // Works like the doors, with DockedDoors as the mark of a used slot: 0 ends the slot after one
  // short, any other value brings the bridge ID, Valid and the table of leg positions.
  for (const AircraftDockedBridge &d : a->DockedBridges) {
    WriteShortToStream(stream, u"DockedDoors", d.DockedDoors);
    if (d.DockedDoors == 0) continue;
    WriteShortToStream(stream, u"BridgeUniqueID", d.BridgeUniqueID);
    WriteShortToStream(stream, u"Valid", d.Valid);
    WriteBoardingBridgeLegPositionsToStream(stream, u"DockedLegPossitions", d.DockedLegPossitions);
  }
  // The status is tested before each outline, so a failed stream stops the walk and the caller
  // sees the failure in the status.
  for (auto *o = static_cast<AirportStandAircraftOutline *>(a->Outlines.Head); o && Ok(stream->Status);
       o = NextRecord(o)) {
    WriteLongToStream(stream, u"ObjectType", STRUCTID_AirportStandAircraftOutline);
    WriteShortToStream(stream, u"NumberOfVertexes", o->NumberOfVertexes);
    WriteShortToStream(stream, u"Drawn", o->Drawn);
    WriteShortToStream(stream, u"DataType", o->DataType);
    WriteShortToStream(stream, u"Closed", o->Closed);
    // The vertices are not a separate list. ReadOutline allocates them in one block with the
    // outline, sized by AircraftOutlineSize, so NumberOfVertexes must match the room that was
    // allocated.
    const AircraftOutlineVertex *v = OutlineVertices(o);
    for (int32_t i = 0; i < o->NumberOfVertexes; ++i) {
      WriteDoubleToStream(stream, u"Angle", v[i].Angle);
      WriteDistanceToStream(stream, u"Distance", v[i].Distance);
    }
  }
  for (auto *t = static_cast<AirportStandObjectAttrib *>(a->Attributes.Head); t && Ok(stream->Status);
       t = NextRecord(t)) {
    WriteLongToStream(stream, u"ObjectType", STRUCTID_AirportStandObjectAttrib);
    WriteShortToStream(stream, u"DrawFlags", t->DrawFlags);
    WriteShortToStream(stream, u"UniqueID", t->UniqueID);
    WriteObjectAttribToStream(stream, u"Data", &t->Data);
  }
}

// Reads only what the writer puts before the first outline. Outlines and attributes arrive later
// under their own tags and are handled in ReadStandItem.
void ReadAircraftFields(ReadStreamDetails *stream, AirportStandAircraft *a) {
  ReadShortFromStream(stream, u"DrawFlags", &a->DrawFlags);
  ReadLongFromStream(stream, u"NoseWheelOffsetFromStopPoint", &a->NoseWheelOffsetFromStopPoint);
  ReadsCharFromStream(stream, u"Name", &a->Name);
  ReadsCharFromStream(stream, u"Notes", &a->Notes);
  ReadsCharFromStream(stream, u"Source", &a->Source);
  for (AircraftDoorAssignment &d : a->Doors) {
    ReadShortFromStream(stream, u"DoorAttribUniqueID", &d.DoorAttribUniqueID);
    // The zero test is the counterpart of the writer's. After a failed read the rest of the slot
    // is skipped as well, because the ID can't be relied on to say whether more values follow.
    if (!Ok(stream->Status) || d.DoorAttribUniqueID == 0) continue;
    ReadShortFromStream(stream, u"BridgeUniqueID", &d.BridgeUniqueID);
    ReadShortFromStream(stream, u"BridgeCabinBuffer", &d.BridgeCabinBuffer);
  }
  for (AircraftDockedBridge &d : a->DockedBridges) {
    ReadShortFromStream(stream, u"DockedDoors", &d.DockedDoors);
    // Same rule as for the doors. Reading on after a zero would take the next slot's DockedDoors
    // for this slot's bridge ID.
    if (!Ok(stream->Status) || d.DockedDoors == 0) continue;
    ReadShortFromStream(stream, u"BridgeUniqueID", &d.BridgeUniqueID);
    ReadShortFromStream(stream, u"Valid", &d.Valid);
    ReadBoardingBridgeLegPositionsFromStream(stream, u"DockedLegPossitions", d.DockedLegPossitions);
  }
}

// An outline of the stored vertex count; null (the stream failed) for a negative count or no memory.
AirportStandAircraftOutline *ReadOutline(ReadStreamDetails *stream) {
  uint16_t stored = 0;
  ReadShortFromStream(stream, u"NumberOfVertexes", &stored);
  if (!Ok(stream->Status)) return nullptr;
  // The short is taken as signed, so a stored 65535 becomes -1 and is refused below. The largest
  // count that can be accepted is 32767.
  const int32_t count = int16_t(stored);
  // Sound behaviour: a negative count has no meaning; a count the data cannot hold is not allocated.
  if (count < 0 || !StreamCountFits(stream, count)) {
    Fail(stream);
    return nullptr;
  }
  // The block has room for the outline and all its vertices, which is why the count has to be
  // known and checked before the allocation.
  auto *o = static_cast<AirportStandAircraftOutline *>(
      ALLOCATE_RECORD(STRUCTID_AirportStandAircraftOutline, AircraftOutlineSize(count)));
  if (!o) {
    Fail(stream);
    return nullptr;
  }
  // Set from the checked count before the vertices are read, so the number always agrees with the
  // size of the block, even when reading stops halfway.
  o->NumberOfVertexes = uint16_t(count);
  ReadShortFromStream(stream, u"Drawn", &o->Drawn);
  ReadShortFromStream(stream, u"DataType", &o->DataType);
  ReadShortFromStream(stream, u"Closed", &o->Closed);
  AircraftOutlineVertex *v = OutlineVertices(o);
  // Stops at the first failure, so a large count in short data does not run through all remaining
  // vertices.
  for (int32_t i = 0; i < count && Ok(stream->Status); ++i) {
    ReadDoubleFromStream(stream, u"Angle", &v[i].Angle);
    ReadDistanceFromStream(stream, u"Distance", &v[i].Distance);
  }
  // Returned even when a vertex could not be read. The caller puts it into the aircraft's list,
  // which then owns it, and the failure is carried by the stream's status.
  return o;
}

// Allocates a zero-vertex-free, fixed-size item and links it in one step. The size is that of the
// type alone, so it does not suit an outline, whose vertices need extra room.
template <typename Item>
Item *NewStandItem(ReadStreamDetails *stream, int16_t structID, LinkedList *list) {
  auto *item = static_cast<Item *>(ALLOCATE_RECORD(structID, int32_t(sizeof(Item))));
  if (!item) {
    Fail(stream);
    return nullptr;
  }
  // The item joins its list before any of its fields are read. If reading then fails, the list
  // already owns the partly filled item, and the caller has nothing to free.
  AddToLList(item, list);
  return item;
}

// The items being read: the current centre line, stop point and aircraft, and the scratch parents (in no
// list) of items that arrive before theirs, freed at the end with everything read into them.
struct StandReadState {
  // Not owned. The stand must outlive the state, which holds in ReadAirportStandFromStream, where
  // the state lives in an inner block.
  AirportStand *Stand;
  // Line, Stop and Aircraft only point at items that belong to a list. The three scratch pointers
  // below are the ones this struct owns.
  AirportStandCentreLine *Line = nullptr;
  AirportStandStopPoint *Stop = nullptr;
  AirportStandAircraft *Aircraft = nullptr;
  AirportStandCentreLine *ScratchLine = nullptr;
  AirportStandStopPoint *ScratchStop = nullptr;
  AirportStandAircraft *ScratchAircraft = nullptr;

  explicit StandReadState(AirportStand *stand) : Stand(stand) {}
  // A copy would hold the same scratch parents, and both destructors would drop them.
  StandReadState(const StandReadState &) = delete;
  StandReadState &operator=(const StandReadState &) = delete;
  // Each scratch parent is dropped separately, as none of them is linked under another. A pointer
  // is still null when no item came before its parent.
  ~StandReadState() {
    DropStandCentreLine(ScratchLine);
    DropStandStopPoint(ScratchStop);
    DropStandAircraft(ScratchAircraft);
  }
};

template <typename Item>
Item *ScratchParent(ReadStreamDetails *stream, int16_t structID, Item **slot) {
  // The scratch parent is made at the first need and kept in the slot. Two stop points that arrive
  // before any centre line share one scratch line.
  if (!*slot) *slot = static_cast<Item *>(ALLOCATE_RECORD(structID, int32_t(sizeof(Item))));
  if (!*slot) Fail(stream);
  return *slot;
}

// The stored items form a flat row, and their order alone gives the tree. For the tags centre
// line, stop point, aircraft, outline, stop point, aircraft, the outline belongs to the first
// aircraft, and the second aircraft to the second stop point. Services and bridges hang directly
// on the stand and do not change the current items.
void ReadStandItem(ReadStreamDetails *stream, int32_t tag, StandReadState *s) {
  AirportStand *stand = s->Stand;
  switch (tag) {
    case STRUCTID_AirportStandCentreLine: {
      auto *line = NewStandItem<AirportStandCentreLine>(stream, STRUCTID_AirportStandCentreLine, &stand->CentreLines);
      if (!line) return;
      // From here on this is the parent of each stop point read, until the next centre line takes
      // its place.
      s->Line = line;
      ReadAirportStandHeaderFromStream(stream, u"Head", &line->Head);
      ReadDoubleFromStream(stream, u"Angle", &line->Angle);
      ReadDistanceFromStream(stream, u"Length", &line->Length);
      break;
    }
    case STRUCTID_AirportStandStopPoint: {
      AirportStandCentreLine *line =
          s->Line ? s->Line : ScratchParent(stream, STRUCTID_AirportStandCentreLine, &s->ScratchLine);
      // A stop point needs a line to be linked to. If the scratch line could not be allocated, the
      // stream has already failed and the null passes through to the return below.
      auto *stop = line ? NewStandItem<AirportStandStopPoint>(stream, STRUCTID_AirportStandStopPoint, &line->StopPoints)
                        : nullptr;
      if (!stop) return;
      s->Stop = stop;
      ReadAirportStandHeaderFromStream(stream, u"Head", &stop->Head);
      ReadDistanceFromStream(stream, u"Offset", &stop->Offset);
      break;
    }
    case STRUCTID_AirportStandService: {
      auto *service = NewStandItem<AirportStandService>(stream, STRUCTID_AirportStandService, &stand->Services);
      if (!service) return;
      ReadAirportStandHeaderFromStream(stream, u"Head", &service->Head);
      ReadLongFromStream(stream, u"ServiceType", &service->ServiceType);
      ReadLongFromStream(stream, u"MinDistance", &service->MinDistance);
      ReadLongFromStream(stream, u"MinWarningDistance", &service->MinWarningDistance);
      ReadLongFromStream(stream, u"MaxWarningDistance", &service->MaxWarningDistance);
      ReadLongFromStream(stream, u"MaxDistance", &service->MaxDistance);
      ReadLongFromStream(stream, u"Mode", &service->Mode);
      break;
    }
    case STRUCTID_AirportStandBoardingBridge: {
      auto *bridge =
          NewStandItem<AirportStandBoardingBridge>(stream, STRUCTID_AirportStandBoardingBridge, &stand->BoardingBridges);
      if (!bridge) return;
      // The definition is a member of the bridge, not a record allocated on its own, so it does
      // not get its StructID from an allocation and has it set here.
      bridge->Definition.Header.StructID = STRUCTID_BoardingBridgeDefinition;
      ReadAirportStandHeaderFromStream(stream, u"Head", &bridge->Head);
      ReadDoubleFromStream(stream, u"CillAngle", &bridge->CillAngle);
      ReadDistanceFromStream(stream, u"CillHeight", &bridge->CillHeight);
      // This reads the definition's legs up to their own zero tag. That zero is consumed inside
      // the call and does not end the stand's items.
      ReadBoardingBridgeDefinitionFromStream(stream, u"Definition", &bridge->Definition, stand->HostData.Settings);
      // Only the measures of each leg are stored here, not the pointer to the leg. The pointers
      // are set after all items are read, by RelinkDockedBridges.
      ReadBoardingBridgeLegPositionsFromStream(stream, u"ParkedLegPossitions", bridge->ParkedLegPossitions);
      break;
    }
    case STRUCTID_AirportStandAircraft: {
      AirportStandStopPoint *stop =
          s->Stop ? s->Stop : ScratchParent(stream, STRUCTID_AirportStandStopPoint, &s->ScratchStop);
      auto *aircraft =
          stop ? NewStandItem<AirportStandAircraft>(stream, STRUCTID_AirportStandAircraft, &stop->Aircraft) : nullptr;
      if (!aircraft) return;
      s->Aircraft = aircraft;
      ReadAircraftFields(stream, aircraft);
      break;
    }
    case STRUCTID_AirportStandAircraftOutline: {
      AirportStandAircraft *aircraft =
          s->Aircraft ? s->Aircraft : ScratchParent(stream, STRUCTID_AirportStandAircraft, &s->ScratchAircraft);
      if (!aircraft) return;
      // A null outline means that ReadOutline has already failed the stream, so there is nothing
      // more to do here.
      if (AirportStandAircraftOutline *o = ReadOutline(stream)) AddToLList(o, &aircraft->Outlines);
      break;
    }
    case STRUCTID_AirportStandObjectAttrib: {
      AirportStandAircraft *aircraft =
          s->Aircraft ? s->Aircraft : ScratchParent(stream, STRUCTID_AirportStandAircraft, &s->ScratchAircraft);
      auto *attrib = aircraft ? NewStandItem<AirportStandObjectAttrib>(stream, STRUCTID_AirportStandObjectAttrib,
                                                                       &aircraft->Attributes)
                              : nullptr;
      if (!attrib) return;
      ReadShortFromStream(stream, u"DrawFlags", &attrib->DrawFlags);
      ReadShortFromStream(stream, u"UniqueID", &attrib->UniqueID);
      ReadObjectAttribFromStream(stream, u"Data", &attrib->Data);
      break;
    }
    default:
      // Items carry no stored length, so an unknown one can't be skipped: its end is not known.
      // The whole read fails instead.
      Fail(stream);
      break;
  }
}

}  // namespace

// ---- Limits, legs and definitions -----------------------------------------------------------------------------

int32_t WriteBoardingBridgeLimitsToStream(WriteStreamDetails *stream, const char16_t *, const BridgeLegLimits *limits) {
  // A stream that has already failed keeps its status, and a null argument fails it. The public
  // writers and readers below open with the same two tests, so a caller may chain calls and test
  // the status once at the end.
  if (!Ok(stream->Status)) return stream->Status;
  if (!limits) return Fail(stream);
  // The mask is written as it stands, and the tests below use the same value. The mask and the
  // number of longs after it must agree, or ReadLimits would read the wrong fields.
  WriteLongToStream(stream, u"LimitDefined", limits->LimitDefined);
  const uint32_t defined = uint32_t(limits->LimitDefined);
  if (defined & kLimitPhysical) {
    WriteLongToStream(stream, u"MaxPhysical", limits->MaxPhysical);
    WriteLongToStream(stream, u"MinPhysical", limits->MinPhysical);
  }
  if (defined & kLimitRecommended) {
    WriteLongToStream(stream, u"MaxRecomended", limits->MaxRecomended);
    WriteLongToStream(stream, u"MinRecomended", limits->MinRecomended);
  }
  if (defined & kLimitPreferred) {
    WriteLongToStream(stream, u"MaxPreferred", limits->MaxPreferred);
    WriteLongToStream(stream, u"MinPreferred", limits->MinPreferred);
  }
  return stream->Status;
}

int32_t WriteBoardingBridgeLegToStream(WriteStreamDetails *stream, const char16_t *, BoardingBridgeLeg *leg) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!leg) return Fail(stream);
  // A leg writes its own tag. Groups and definitions do not: for those the caller writes the tag
  // first.
  WriteLongToStream(stream, u"ObjectType", STRUCTID_BoardingBridgeLeg);
  WriteLongToStream(stream, u"Flags", leg->Flags);
  WriteLongFields(stream, leg, kLegLeading);
  // Sound behaviour: never more sections than the table holds, and the count that was written.
  const int32_t sections = std::clamp(leg->TunnelBoxSections, 0, kBridgeLegSections);
  WriteLongToStream(stream, u"TunnelBoxSections", sections);
  WriteLongFields(stream, leg, kLegAfterSections);
  if (leg->Flags & LEG_ServicePlatform) WriteLongFields(stream, leg, kLegPlatform);
  for (int32_t i = 0; i < sections; ++i) {
    const BridgeLegSection &s = leg->Sections[i];
    WriteLongToStream(stream, u"SectionHeight", s.SectionHeight);
    WriteLongToStream(stream, u"SectionLength", s.SectionLength);
    WriteLongToStream(stream, u"SectionWidth", s.SectionWidth);
  }
  WriteBoardingBridgeLimitsToStream(stream, u"LengthLimits", &leg->LengthLimits);
  WriteBoardingBridgeLimitsToStream(stream, u"HorizontalAngleLimits", &leg->HorizontalAngleLimits);
  WriteBoardingBridgeLimitsToStream(stream, u"VerticalAngleLimits", &leg->VerticalAngleLimits);
  // The flag written above tells the reader whether this part exists, so the test has to use the
  // same leg->Flags.
  if (leg->Flags & LEG_Fork)
    WriteBoardingBridgeLimitsToStream(stream, u"DoubleHeadedGapLimits", &leg->DoubleHeadedGapLimits);
  if (leg->Flags & LEG_CabBuffer) {
    WritesCharToStream(stream, u"BufferName", leg->BufferName);
    WriteLongFields(stream, leg, kLegBuffer);
    WriteBoardingBridgeLimitsToStream(stream, u"BufferLengthLimits", &leg->BufferLengthLimits);
    WriteBoardingBridgeLimitsToStream(stream, u"BufferHorizontalAngleLimits", &leg->BufferHorizontalAngleLimits);
    WriteBoardingBridgeLimitsToStream(stream, u"BufferVerticalAngleLimits", &leg->BufferVerticalAngleLimits);
  }
  return stream->Status;
}

int32_t WriteBoardingBridgeDefinitionToStream(WriteStreamDetails *stream, const char16_t *name,
                                              BoardingBridgeDefinition *definition) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!definition) return Fail(stream);
  BoardingBridgeLibraryHead &h = definition->Head;
  // The name opens and closes the group, so the call at the end must be given the same one.
  BeginWriteStreamGroup(stream, name);
  WriteVersionDataToStream(stream, u"VersionData", &h.VersionData);
  WriteLongToStream(stream, u"ParentID", h.ParentID);
  WriteLongToStream(stream, u"ID", h.ID);
  WritesCharToStream(stream, u"Name", h.Name);
  // Here Source comes before Notes, whereas the file record and the groups store Notes first and
  // then the texts from Source on. For that reason the definition lists its texts itself and does
  // not use WriteLibraryTexts.
  WritesCharToStream(stream, u"Source", h.Source);
  WritesCharToStream(stream, u"Notes", h.Notes);
  // The writers hold no version tests and write the newest form. Only the readers branch on the
  // version, so a field added here needs a version test in the reader for older data.
  WritesCharToStream(stream, u"Description", h.Description);
  WritesCharToStream(stream, u"WebSite", h.WebSite);
  WritesCharToStream(stream, u"PictureFilename", h.PictureFilename);
  WritesCharToStream(stream, u"GUID", h.GUID);
  WriteUnitToStream(stream, u"EditingUnits", definition->EditingUnits);
  WriteLongFields(stream, definition, kDefinitionLongs);
  for (auto *leg = static_cast<BoardingBridgeLeg *>(definition->Legs.Head); leg && Ok(stream->Status);
       leg = NextRecord(leg))
    WriteBoardingBridgeLegToStream(stream, u"Leg", leg);
  // The zero ends the legs for ReadTaggedItems. Without it the reader would take the next long in
  // the stream for another leg's tag.
  WriteLongToStream(stream, u"ObjectType", 0);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

int32_t ReadBoardingBridgeDefinitionFromStream(ReadStreamDetails *stream, const char16_t *name,
                                               BoardingBridgeDefinition *definition, DrawingSettings *) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!definition) return Fail(stream);
  // The old contents go before the first read. The loop takes the head again each time, so it ends
  // only because dropping a leg also takes it out of the list. Were the old legs kept, the new
  // ones would be added to them.
  ReleaseBoardingBridgeDefinition(definition);
  // The definition read replaces the legs it had.
  while (auto *leg = static_cast<BoardingBridgeLeg *>(definition->Legs.Head)) DropBoardingBridgeLeg(leg);
  const int64_t v = Version(stream);
  BoardingBridgeLibraryHead &h = definition->Head;
  BeginReadStreamGroup(stream, name);
  ReadVersionDataFromStream(stream, u"VersionData", &h.VersionData);
  ReadLongFromStream(stream, u"ParentID", &h.ParentID);
  ReadLongFromStream(stream, u"ID", &h.ID);
  ReadsCharFromStream(stream, u"Name", &h.Name);
  ReadsCharFromStream(stream, u"Source", &h.Source);
  ReadsCharFromStream(stream, u"Notes", &h.Notes);
  // In data older than 180133 these three texts are absent, so they are not read and the stream
  // goes straight on to the GUID or the units.
  if (v >= kLibraryTextsFrom) {
    ReadsCharFromStream(stream, u"Description", &h.Description);
    ReadsCharFromStream(stream, u"WebSite", &h.WebSite);
    ReadsCharFromStream(stream, u"PictureFilename", &h.PictureFilename);
  }
  // Data older than 150051 has no GUID, so the definition is given one here. It is not the same at
  // each reading unless the definition is then saved in the newer form.
  if (v >= kDefinitionGUIDFrom) ReadsCharFromStream(stream, u"GUID", &h.GUID);
  else if (Ok(stream->Status)) GetsCharGUID(&h.GUID);
  ReadUnitFromStream(stream, u"EditingUnits", &definition->EditingUnits);
  ReadLongFields(stream, definition, kDefinitionLongs);
  // The only item allowed here is a leg. Another tag gives a null leg and fails the stream in the
  // same way as a failed allocation, which also ends the loop in ReadTaggedItems.
  ReadTaggedItems(stream, [&](int32_t tag) {
    auto *leg = tag == STRUCTID_BoardingBridgeLeg
                    ? static_cast<BoardingBridgeLeg *>(ALLOCATE_RECORD(STRUCTID_BoardingBridgeLeg, int32_t(sizeof(L))))
                    : nullptr;
    if (!leg) {
      Fail(stream);
      return;
    }
    // Linked before it is read, so a leg that fails halfway belongs to the definition and goes
    // when the definition's legs are dropped.
    AddToLList(leg, &definition->Legs);
    ReadLeg(stream, leg);
  });
  EndReadStreamGroup(stream, name);
  // Checked only after a complete read. After a failure the definition may hold just part of its
  // legs, and the caller has to go by the status.
  if (Ok(stream->Status)) ValidateBoardingBridgeDefinition(definition);
  return stream->Status;
}

// ---- Library file body -------------------------------------------------------------------------------------------

namespace {

// The common tail of the file record and the groups. ReadLibraryTexts must keep the same order,
// GUID last.
void WriteLibraryTexts(WriteStreamDetails *stream, const BoardingBridgeLibraryHead &h) {
  WritesCharToStream(stream, u"Source", h.Source);
  WritesCharToStream(stream, u"Description", h.Description);
  WritesCharToStream(stream, u"WebSite", h.WebSite);
  WritesCharToStream(stream, u"PictureFilename", h.PictureFilename);
  WritesCharToStream(stream, u"GUID", h.GUID);
}
// Only for data from 180133 on. Both callers make that test and give older records a GUID
// themselves.
void ReadLibraryTexts(ReadStreamDetails *stream, BoardingBridgeLibraryHead *h) {
  ReadsCharFromStream(stream, u"Source", &h->Source);
  ReadsCharFromStream(stream, u"Description", &h->Description);
  ReadsCharFromStream(stream, u"WebSite", &h->WebSite);
  ReadsCharFromStream(stream, u"PictureFilename", &h->PictureFilename);
  ReadsCharFromStream(stream, u"GUID", &h->GUID);
}

void ReadFileRecord(ReadStreamDetails *stream, BoardingBridgeLibraryFile *file) {
  BoardingBridgeLibraryHead &h = file->Head;
  ReadVersionDataFromStream(stream, u"VersionData", &h.VersionData);
  ReadLongFromStream(stream, u"ParentID", &h.ParentID);
  ReadLongFromStream(stream, u"ID", &h.ID);
  ReadsCharFromStream(stream, u"Name", &h.Name);
  ReadsCharFromStream(stream, u"Notes", &h.Notes);
  // The five texts came in together, so one test covers them. Notes stands outside it here, while
  // in a group Notes falls under the version test.
  if (Version(stream) >= kLibraryTextsFrom) ReadLibraryTexts(stream, &h);
  else if (Ok(stream->Status)) GetsCharGUID(&h.GUID);
  ReadsCharFromStream(stream, u"Version", &file->Version);
  ReadLongFromStream(stream, u"LibraryType", &file->LibraryType);
  file->FileLink = file;
  file->HeaderRead = 1;
}

// Reads one item of the library body by its tag. The items may come in any order as far as this
// switch goes, and one that is not listed fails the stream, since its length is not known.
void ReadLibraryItem(ReadStreamDetails *stream, int32_t tag, BoardingBridgeLibraryFile *file) {
  switch (tag) {
    case STRUCTID_User: {
      auto *user = static_cast<User *>(ALLOCATE_RECORD(STRUCTID_User, int32_t(sizeof(User))));
      if (!user) {
        Fail(stream);
        return;
      }
      // The owner is set and the user linked before reading, so the file holds the user even if
      // the read fails.
      user->Header.Owner = file;
      AddToLList(user, &file->Users);
      ReadUserFromStream(stream, u"User", user);
      // Keeps the highest ID seen so far: users with the IDs 3, 7 and 5 leave 7. After a good read
      // the value is copied to HighestUserIDSaved.
      file->HighestUserIDMet = std::max(file->HighestUserIDMet, user->General.ID);
      break;
    }
    case STRUCTID_BoardingBridgeLibraryFile: ReadFileRecord(stream, file); break;
    case STRUCTID_BoardingBridgeLibraryGroup: {
      BoardingBridgeLibraryGroup *group = NewBoardingBridgeLibraryGroup(file, nullptr, nullptr);
      if (!group) {
        Fail(stream);
        return;
      }
      ReadBoardingBridgeLibraryGroupFromStream(stream, u"Group", group);
      // The writer puts the file record first, so the file's name is already known when progress
      // is shown for the groups and definitions after it.
      if (Ok(stream->Status)) ShowFileReadProgress(file->Head.Name);
      break;
    }
    case STRUCTID_BoardingBridgeDefinition: {
      BoardingBridgeDefinition *d = NewBoardingBridgeDefinition(file, nullptr, nullptr, nullptr);
      if (!d) {
        Fail(stream);
        return;
      }
      ReadBoardingBridgeDefinitionFromStream(stream, u"Definition", d, nullptr);
      if (Ok(stream->Status)) ShowFileReadProgress(file->Head.Name);
      break;
    }
    default:
      Fail(stream);
      break;
  }
}

}  // namespace

int32_t WriteBoardingBridgeLibraryGroupToStream(WriteStreamDetails *stream, const char16_t *,
                                                BoardingBridgeLibraryGroup *group) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!group) return Fail(stream);
  // No tag is written here. WriteBoardingBridgeLibraryFileToStream writes it just before the call,
  // and ReadTaggedItems has consumed it before the matching reader runs.
  WriteLongToStream(stream, u"ParentID", group->Head.ParentID);
  WriteLongToStream(stream, u"ID", group->Head.ID);
  WritesCharToStream(stream, u"Name", group->Head.Name);
  WritesCharToStream(stream, u"Notes", group->Head.Notes);
  WriteLibraryTexts(stream, group->Head);
  // Stored as exactly 1 or 0, whatever non-zero value the group holds, and the reader brings it to
  // 1 or 0 again.
  WriteLongToStream(stream, u"IsNotes", group->IsNotes ? 1 : 0);
  return stream->Status;
}

int32_t ReadBoardingBridgeLibraryGroupFromStream(ReadStreamDetails *stream, const char16_t *,
                                                 BoardingBridgeLibraryGroup *group) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!group) return Fail(stream);
  ReadLongFromStream(stream, u"ParentID", &group->Head.ParentID);
  ReadLongFromStream(stream, u"ID", &group->Head.ID);
  ReadsCharFromStream(stream, u"Name", &group->Head.Name);
  // For a group, Notes and IsNotes belong to the newer form along with the texts. An older group
  // has just ParentID, ID and Name in the stream, and reading more would run into the next item's
  // tag.
  if (Version(stream) >= kLibraryTextsFrom) {
    ReadsCharFromStream(stream, u"Notes", &group->Head.Notes);
    ReadLibraryTexts(stream, &group->Head);
    int32_t notes = 0;
    ReadLongFromStream(stream, u"IsNotes", &notes);
    group->IsNotes = notes != 0 ? 1 : 0;
  } else if (Ok(stream->Status)) {
    GetsCharGUID(&group->Head.GUID);
  }
  return stream->Status;
}

int32_t WriteBoardingBridgeLibraryFileToStream(WriteStreamDetails *stream, const char16_t *,
                                               BoardingBridgeLibraryFile *file) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!file) return Fail(stream);
  const BoardingBridgeLibraryHead &h = file->Head;
  // The file record is written as the first tagged item, without a group around it, and the users
  // and records follow as items on the same level.
  WriteLongToStream(stream, u"ObjectType", STRUCTID_BoardingBridgeLibraryFile);
  WriteVersionDataToStream(stream, u"VersionData", &h.VersionData);
  WriteLongToStream(stream, u"ParentID", h.ParentID);
  WriteLongToStream(stream, u"ID", h.ID);
  WritesCharToStream(stream, u"Name", h.Name);
  WritesCharToStream(stream, u"Notes", h.Notes);
  WriteLibraryTexts(stream, h);
  WritesCharToStream(stream, u"Version", file->Version);
  WriteLongToStream(stream, u"LibraryType", file->LibraryType);
  for (auto *u = static_cast<User *>(file->Users.Head); u && Ok(stream->Status); u = NextRecord(u))
    WriteUserToStream(stream, u"User", u);
  // The list mixes groups and definitions, so it is walked through the common record header and
  // each record is cast only after its StructID is known. A record of another kind is passed over
  // without a tag, because the reader would fail on it.
  for (void *r = file->Records.Head; r && Ok(stream->Status); r = RecordHeader(r)->Next) {
    const int32_t id = RecordHeader(r)->StructID;
    if (id == STRUCTID_BoardingBridgeLibraryGroup) {
      WriteLongToStream(stream, u"ObjectType", id);
      WriteBoardingBridgeLibraryGroupToStream(stream, u"Group", static_cast<BoardingBridgeLibraryGroup *>(r));
    } else if (id == STRUCTID_BoardingBridgeDefinition) {
      WriteLongToStream(stream, u"ObjectType", id);
      WriteBoardingBridgeDefinitionToStream(stream, u"Definition", static_cast<BoardingBridgeDefinition *>(r));
    }
  }
  // Only a write without failure counts as saved. Otherwise the file stays marked as modified.
  if (Ok(stream->Status)) {
    file->HighestUserIDSaved = file->HighestUserIDMet;
    file->Modified = 0;
  }
  return stream->Status;
}

int32_t WriteBoardingBridgeLibraryDetailsToStream(WriteStreamDetails *stream, const char16_t *,
                                                  BoardingBridgeLibraryFile *file) {
  if (!Ok(stream->Status)) return stream->Status;
  // The body has a binary form only.
  if (!file || stream->IsJson) return Fail(stream);
  // The stream gets the same version that is stored as the first long, so code that asks the
  // stream during the write sees the version that the reader will find.
  stream->DataVersion = kCurrentDataVersion;
  WriteLongToStream(stream, u"DataVersion", kCurrentDataVersion);
  WriteBoardingBridgeLibraryFileToStream(stream, u"File", file);
  // Ends the items of the body. The check longs come after it, outside the tagged items, and would
  // otherwise be taken for tags.
  WriteLongToStream(stream, u"ObjectType", 0);
  WriteCheckLongsToStream(stream, kBoardingBridgeFileCheckLongs);
  return stream->Status;
}

int32_t ReadBoardingBridgeLibraryDetailsFromStream(ReadStreamDetails *stream, const char16_t *, int32_t,
                                                   BoardingBridgeLibraryFile *file) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!file || stream->IsJson) return Fail(stream);
  int32_t version = 0;
  ReadLongFromStream(stream, u"DataVersion", &version);
  // The version must be in the stream before any item is read, as the readers of the file record,
  // groups and definitions choose their fields by it.
  if (Ok(stream->Status)) stream->DataVersion = version;
  CheckFileDataVersion(stream);
  // The file is emptied first, because the readers below add users, groups and definitions to the
  // lists it has.
  ReleaseBoardingBridgeLibraryFileData(file);
  ReadTaggedItems(stream, [&](int32_t tag) { ReadLibraryItem(stream, tag, file); });
  // Reached only when the items ended with a zero tag. The longs then confirm that the reader
  // stands where the writer ended.
  if (Ok(stream->Status)) ReadCheckLongsFromStream(stream, kBoardingBridgeFileCheckLongs);
  if (Ok(stream->Status)) {
    file->HighestUserIDSaved = file->HighestUserIDMet;
    // Cleared before the validation and not after it, so that a change made by the validation
    // still leaves the file marked as modified.
    file->Modified = 0;
    ValidateBoardingBridgeLibraryFile(file);  // marks the file modified when it renumbers a repeated ID
  } else {
    LogCorrupt();
  }
  return stream->Status;
}

// ---- Airport stand -----------------------------------------------------------------------------------------------

int32_t WriteAirportStandHeaderToStream(WriteStreamDetails *stream, const char16_t *, AirportStandHeader *head) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!head) return Fail(stream);
  // No tag and no group: the header is part of the item that holds it, directly after that item's
  // tag. Its order must match ReadAirportStandHeaderFromStream, which has no version tests.
  WriteShortToStream(stream, u"DrawFlags", head->DrawFlags);
  WriteShortToStream(stream, u"UniqueID", head->UniqueID);
  WritesCharToStream(stream, u"Name", head->Name);
  WritesCharToStream(stream, u"Notes", head->Notes);
  WritePointToStream(stream, u"Offset", &head->Offset);
  WriteDoubleToStream(stream, u"Angle", head->Angle);
  WriteLongToStream(stream, u"Flags", head->Flags);
  WritesCharToStream(stream, u"ApronText", head->ApronText);
  WritePointToStream(stream, u"Location", &head->Location);
  return stream->Status;
}

int32_t ReadAirportStandHeaderFromStream(ReadStreamDetails *stream, const char16_t *, AirportStandHeader *head) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!head) return Fail(stream);
  ReadShortFromStream(stream, u"DrawFlags", &head->DrawFlags);
  ReadShortFromStream(stream, u"UniqueID", &head->UniqueID);
  ReadsCharFromStream(stream, u"Name", &head->Name);
  ReadsCharFromStream(stream, u"Notes", &head->Notes);
  ReadPointFromStream(stream, u"Offset", &head->Offset);
  ReadDoubleFromStream(stream, u"Angle", &head->Angle);
  ReadLongFromStream(stream, u"Flags", &head->Flags);
  ReadsCharFromStream(stream, u"ApronText", &head->ApronText);
  ReadPointFromStream(stream, u"Location", &head->Location);
  return stream->Status;
}

int32_t WriteBoardingBridgeLegPositionsToStream(WriteStreamDetails *stream, const char16_t *name,
                                                const BridgeLegPosition *table) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!table) return Fail(stream);
  // Only the unbroken run of entries with a Leg counts. With Leg set in entries 0, 1, 2 and 4 the
  // count is 3, and entry 4 is not stored. A full table stops at its size, before an entry past
  // the end is looked at.
  int32_t count = 0;
  while (count < kBridgeLegPositions && table[count].Leg) ++count;
  BeginWriteStreamGroup(stream, name);
  WriteShortToStream(stream, u"NumberOfLegs", uint16_t(count));
  for (int32_t i = 0; i < count; ++i) {
    const BridgeLegPosition &p = table[i];
    WriteDoubleToStream(stream, u"Angle", p.Angle);
    WriteDoubleToStream(stream, u"HorizontalAngle", p.HorizontalAngle);
    // Goes out as a signed long and is cast back to unsigned by the reader, which keeps all 32
    // bits.
    WriteLongToStream(stream, u"IsCabinBuffer", int32_t(p.IsCabinBuffer));
    WriteDistanceToStream(stream, u"Length", p.Length);
    WriteDistanceToStream(stream, u"PlanLength", p.PlanLength);
    WriteDoubleToStream(stream, u"VerticalAngle", p.VerticalAngle);
    WriteDistanceToStream(stream, u"RotundaHeight", p.RotundaHeight);
    WritePointToStream(stream, u"RotundaPoint", &p.RotundaPoint);
  }
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

int32_t ReadBoardingBridgeLegPositionsFromStream(ReadStreamDetails *stream, const char16_t *name,
                                                 BridgeLegPosition *table) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!table) return Fail(stream);
  BeginReadStreamGroup(stream, name);
  uint16_t stored = 0;
  ReadShortFromStream(stream, u"NumberOfLegs", &stored);
  // Read as signed, so a stored 65535 is -1 and is caught by the test below instead of running far
  // past the table.
  const int32_t count = int16_t(stored);
  // Sound behaviour: the table has 16 entries; a count outside it is corrupt data.
  if (Ok(stream->Status) && (count < 0 || count > kBridgeLegPositions)) Fail(stream);
  // Entries from count on are not touched, and the Leg pointer is not set for those read. Until
  // the tables are relinked, Leg says nothing about what was read.
  for (int32_t i = 0; i < count && Ok(stream->Status); ++i) {
    BridgeLegPosition &p = table[i];
    ReadDoubleFromStream(stream, u"Angle", &p.Angle);
    ReadDoubleFromStream(stream, u"HorizontalAngle", &p.HorizontalAngle);
    int32_t buffer = 0;
    ReadLongFromStream(stream, u"IsCabinBuffer", &buffer);
    p.IsCabinBuffer = uint32_t(buffer);
    ReadDistanceFromStream(stream, u"Length", &p.Length);
    ReadDistanceFromStream(stream, u"PlanLength", &p.PlanLength);
    ReadDoubleFromStream(stream, u"VerticalAngle", &p.VerticalAngle);
    ReadDistanceFromStream(stream, u"RotundaHeight", &p.RotundaHeight);
    ReadPointFromStream(stream, u"RotundaPoint", &p.RotundaPoint);
  }
  // Called after a failure as well, so that each begun group is matched by its end.
  EndReadStreamGroup(stream, name);
  return stream->Status;
}

int32_t WriteAirportStandToStream(WriteStreamDetails *stream, const char16_t *name, AirportStand *stand) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!stand) return Fail(stream);
  // The stand's name is used only for the host data. The fields after it are written under their
  // own names, directly in the stream.
  WriteHostInterfaceDataToStream(stream, name, &stand->HostData);
  WritePointToStream(stream, u"Location", &stand->Location);
  WriteLongToStream(stream, u"StopPointMarkerLength", stand->StopPointMarkerLength);
  WritesCharToStream(stream, u"Terminal", stand->Terminal);
  WritesCharToStream(stream, u"GateNumber", stand->GateNumber);
  WritesCharToStream(stream, u"CAADesignation", stand->CAADesignation);
  WriteLongToStream(stream, u"ApronLevel", stand->ApronLevel);
  WritePointToStream(stream, u"Offset", &stand->Offset);
  WriteDoubleToStream(stream, u"Angle", stand->Angle);
  WriteLongToStream(stream, u"Flags", stand->Flags);
  WritesCharToStream(stream, u"ApronText", stand->ApronText);
  // The order of the three lists, services, centre lines, bridges, is free for the reader, as each
  // hangs on the stand itself. What matters is the order within a centre line.
  for (auto *s = static_cast<AirportStandService *>(stand->Services.Head); s && Ok(stream->Status); s = NextRecord(s)) {
    WriteLongToStream(stream, u"ObjectType", STRUCTID_AirportStandService);
    WriteAirportStandHeaderToStream(stream, u"Head", &s->Head);
    WriteLongToStream(stream, u"ServiceType", s->ServiceType);
    WriteLongToStream(stream, u"MinDistance", s->MinDistance);
    WriteLongToStream(stream, u"MinWarningDistance", s->MinWarningDistance);
    WriteLongToStream(stream, u"MaxWarningDistance", s->MaxWarningDistance);
    WriteLongToStream(stream, u"MaxDistance", s->MaxDistance);
    WriteLongToStream(stream, u"Mode", s->Mode);
  }
  // The nested loops write depth first: a line, its first stop point, that one's aircraft, then
  // the next stop point. The reader rebuilds the tree from this order alone, so no item may be
  // moved away from its parent.
  for (auto *l = static_cast<AirportStandCentreLine *>(stand->CentreLines.Head); l && Ok(stream->Status);
       l = NextRecord(l)) {
    WriteLongToStream(stream, u"ObjectType", STRUCTID_AirportStandCentreLine);
    WriteAirportStandHeaderToStream(stream, u"Head", &l->Head);
    WriteDoubleToStream(stream, u"Angle", l->Angle);
    WriteDistanceToStream(stream, u"Length", l->Length);
    for (auto *p = static_cast<AirportStandStopPoint *>(l->StopPoints.Head); p && Ok(stream->Status);
         p = NextRecord(p)) {
      WriteLongToStream(stream, u"ObjectType", STRUCTID_AirportStandStopPoint);
      WriteAirportStandHeaderToStream(stream, u"Head", &p->Head);
      WriteDistanceToStream(stream, u"Offset", p->Offset);
      for (auto *a = static_cast<AirportStandAircraft *>(p->Aircraft.Head); a && Ok(stream->Status); a = NextRecord(a))
        WriteAircraft(stream, a);
    }
  }
  for (auto *b = static_cast<AirportStandBoardingBridge *>(stand->BoardingBridges.Head); b && Ok(stream->Status);
       b = NextRecord(b)) {
    WriteLongToStream(stream, u"ObjectType", STRUCTID_AirportStandBoardingBridge);
    WriteAirportStandHeaderToStream(stream, u"Head", &b->Head);
    WriteDoubleToStream(stream, u"CillAngle", b->CillAngle);
    WriteDistanceToStream(stream, u"CillHeight", b->CillHeight);
    // The definition is stored in full with each bridge, not as a reference to a library, so a
    // stand can be read without one.
    WriteBoardingBridgeDefinitionToStream(stream, u"Definition", &b->Definition);
    WriteBoardingBridgeLegPositionsToStream(stream, u"ParkedLegPossitions", b->ParkedLegPossitions);
  }
  // Ends the stand's items even when there are none. A stand with empty lists is stored as its own
  // fields, this zero and the four check longs.
  WriteLongToStream(stream, u"ObjectType", 0);
  WriteStandCheckLongs(stream);
  return stream->Status;
}

int32_t ReadAirportStandFromStream(ReadStreamDetails *stream, const char16_t *name, AirportStand *stand) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!stand) return Fail(stream);
  // Tested before anything is dropped, so a stand whose data version is refused keeps its present
  // contents.
  if (!Ok(CheckDataVersion(stream, &stand->HostData))) return stream->Status;
  // Stays set until the end of the function. There is no return between here and the line that
  // clears it, and an early return added in between would leave the stand marked as being read.
  stand->BeingRead = 1;
  DropAirportStandData(stand);
  ReadHostInterfaceDataFromStream(stream, name, &stand->HostData, STRUCTID_AirportStand);
  ReadPointFromStream(stream, u"Location", &stand->Location);
  ReadLongFromStream(stream, u"StopPointMarkerLength", &stand->StopPointMarkerLength);
  ReadsCharFromStream(stream, u"Terminal", &stand->Terminal);
  ReadsCharFromStream(stream, u"GateNumber", &stand->GateNumber);
  ReadsCharFromStream(stream, u"CAADesignation", &stand->CAADesignation);
  ReadLongFromStream(stream, u"ApronLevel", &stand->ApronLevel);
  ReadPointFromStream(stream, u"Offset", &stand->Offset);
  ReadDoubleFromStream(stream, u"Angle", &stand->Angle);
  ReadLongFromStream(stream, u"Flags", &stand->Flags);
  ReadsCharFromStream(stream, u"ApronText", &stand->ApronText);
  {
    // The inner block ends the state's life right after the last item, so the scratch parents and
    // all that was read into them are gone before the check longs are read and the docked bridges
    // relinked.
    StandReadState state(stand);
    ReadTaggedItems(stream, [&](int32_t tag) { ReadStandItem(stream, tag, &state); });
  }
  // Read only if the items ended well. After a failure the position in the stream is unknown, and
  // a comparison would only add a misleading entry to the log.
  if (Ok(stream->Status)) ReadStandCheckLongs(stream);
  if (!Ok(stream->Status)) LogCorrupt();
  // The links of the leg tables are not stored: they come from the definitions read.
  RelinkDockedBridges(stand);
  // Cleared after a failed read too, and only once the leg tables are linked again. The caller
  // learns of a failure from the returned status.
  stand->BeingRead = 0;
  return stream->Status;
}
