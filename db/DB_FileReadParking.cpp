/*
** The parking records' stored forms (see DB_FileReadParking.h). Writer and reader of each record run
** over one table of its fields, so that both list the same fields, with the same names and types, in
** the same order; the fields are reached by their offsets in the record.
*/
#include "db/DB_FileReadParking.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_FileReadJson.h"
#include "db/DB_FileReadLibrary.h"
#include "db/DB_FileReadPaths.h"
#include "db/DB_MAIN.h"
#include "db/DB_RECORDS.h"
#include "db/DB_ROWS.h"
#include "general/GEN_IDS.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinString.h"
#include "prk/PRK_MEMORY.h"
#include "prk/PRK_STANDARDS.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>

namespace {

using recordstream::Ok;
using recordstream::Version;
using recordstream::Fail;
// Records the corruption in the event log and nothing more. The stream keeps its status, so a
// caller still has to return that status itself. The logged file and line are those of this
// helper, not of the reader that called it.
void LogCorrupt() { EventLog(__FILE__, __LINE__, u"Data is corrupt", nullptr, nullptr, nullptr); }

// Version rules (absolute data version).
constexpr int64_t kRowLegacyTextsFrom = 88000;
// Rows below this version take the short header of ReadLegacyRowHeader and also carry a driving
// convention after "ParkingStandardID". A row of version 88000 therefore has the short header with
// its texts, and one of 88001 has the full host interface header.
constexpr int64_t kRowHeaderFrom = 88001;
// A vertex from an older stream gets Tangential 0.
constexpr int64_t kTangentialFrom = 110001;
// Sides from older streams hold no such value, and ReadSide then leaves the member as it was.
constexpr int64_t kDirectionOfTravelFrom = 150052;
// In older standards the body fields follow "ConstructionFlags" directly, so reading the four
// attributes there would take the stream out of step.
constexpr int64_t kConstructionAttribsFrom = 80201;
// Below this version the wheel stop flag sits in the old bit and is moved to the new one after
// reading.
constexpr int64_t kWheelStopFlagsFrom = 755;
// Applies to a standard's own GUID. The GUIDs of groups and of the file record came with their
// texts and follow kStandardTextsFrom instead.
constexpr int64_t kStandardGUIDFrom = 150051;
constexpr int64_t kStandardTextsFrom = 180133;  // also the file record's and groups' texts
// This limit and the next are exclusive upper bounds: a name is changed when the version is below
// them, whereas the limits above are the first version that holds a field.
constexpr int64_t kAccessibleNameBefore = 160002;
constexpr int64_t kStandardNameBefore = 160001;

// The two wheel stop bits are masks on WheelStopFlags. The old one has a meaning just for streams
// below kWheelStopFlagsFrom, and the reader clears it there.
constexpr uint32_t kWheelStopOldBit = 0x8;
constexpr uint32_t kWheelStopNewBit = 0x4;

// ---- Field tables ------------------------------------------------------------------------------------

enum class Kind : uint8_t {
  // Reading an unsigned member through int32_t is allowed by the language's aliasing rules and
  // keeps the bits unchanged.
  Long,      // int32_t (or uint32_t)
  Length,    // int32_t micrometres
  Angle,     // int32_t thousandths of a degree
  Distance,  // double scaled by the stream's factor
  Double,    // double
  Point,     // sPoint
  Attrib,    // EntityAttribDetails, typed form; Type > 0 is the fixed role's type set after reading
  Text,      // sChar *
  Name,      // sChar *, renamed by UpdateLegacyParkingItemName after reading
  // The key names the ID, not the pointer, and reading fills the ID member while leaving the
  // pointer untouched. Whoever needs the pointer after a read has to have it resolved from the ID.
  Ref,       // a pointer to a part (Offset) written as its ID, read into the ID (Second)
};

// One row of a table. It holds no record type, so nothing checks that the offset belongs to the
// record it is applied to: a table may be used only with the struct named in its FIELD, ATTRIB or
// REF entries.
struct Field {
  // Selects both the stream call and the C++ type through which the member is accessed, so it must
  // fit the member's real type. A Length entry for a double member would compile and then read
  // four bytes of it.
  Kind Type;
  const char16_t *Key;
  size_t Offset;
  int32_t Second = 0;  // Attrib: the fixed type (0 keeps the stored one); Ref: the ID member's offset
};

// Reaches a member by its byte offset. The caller vouches that a T really lies there, as the cast
// hides the type from the compiler.
template <typename T>
T &At(void *record, size_t offset) {
  return *reinterpret_cast<T *>(static_cast<char *>(record) + offset);
}
// The overload for writers, which keeps a record that is being written const.
template <typename T>
const T &At(const void *record, size_t offset) {
  return *reinterpret_cast<const T *>(static_cast<const char *>(record) + offset);
}

// Every standard part begins with its header and its ID.
struct PartHead {
  // IDOf and ReadEntry depend on this layout: header first, ID straight after it. An entry struct
  // with another member in between would have the wrong bytes read as its ID.
  StructHeader Header;
  int32_t ID;
};
// A null part gives 0, so an unset reference is stored as ID 0.
int32_t IDOf(const void *part) { return part ? static_cast<const PartHead *>(part)->ID : 0; }

// Turns one table row into one stream call. The units of a value are settled by the kind, as
// lengths, angles and distances each have their own stream function.
void WriteField(WriteStreamDetails *stream, const void *record, const Field &f) {
  switch (f.Type) {
    case Kind::Long: WriteLongToStream(stream, f.Key, At<int32_t>(record, f.Offset)); break;
    case Kind::Length: WriteLengthToStream(stream, f.Key, At<int32_t>(record, f.Offset)); break;
    case Kind::Angle: WriteAngleToStream(stream, f.Key, At<int32_t>(record, f.Offset)); break;
    case Kind::Distance: WriteDistanceToStream(stream, f.Key, At<double>(record, f.Offset)); break;
    case Kind::Double: WriteDoubleToStream(stream, f.Key, At<double>(record, f.Offset)); break;
    case Kind::Point: WritePointToStream(stream, f.Key, &At<sPoint>(record, f.Offset)); break;
    case Kind::Attrib: WriteTypedAttribToStream(stream, f.Key, &At<EntityAttribDetails>(record, f.Offset)); break;
    case Kind::Text:
    // Both kinds are written alike, because the renaming of old names belongs to reading.
    case Kind::Name: WritesCharToStream(stream, f.Key, At<sChar *>(record, f.Offset)); break;
    // Takes the ID from the part pointed to, not from the record's own ID member, so a part that
    // was renumbered after linking is stored under its present ID. The pointer is fetched as void
    // * whatever the part's type, and IDOf then relies on the PartHead layout.
    case Kind::Ref: WriteLongToStream(stream, f.Key, IDOf(At<void *>(record, f.Offset))); break;
  }
}

// The counterpart of WriteField. Each case must take from the stream what the same case there puts
// in. The line types are needed by attributes alone, so callers whose tables have none pass null.
void ReadField(ReadStreamDetails *stream, void *record, const Field &f, LinkedList *lineTypes) {
  switch (f.Type) {
    case Kind::Long: ReadLongFromStream(stream, f.Key, &At<int32_t>(record, f.Offset)); break;
    case Kind::Length: ReadLengthFromStream(stream, f.Key, &At<int32_t>(record, f.Offset)); break;
    case Kind::Angle: ReadAngleFromStream(stream, f.Key, &At<int32_t>(record, f.Offset)); break;
    case Kind::Distance: ReadDistanceFromStream(stream, f.Key, &At<double>(record, f.Offset)); break;
    case Kind::Double: ReadDoubleFromStream(stream, f.Key, &At<double>(record, f.Offset)); break;
    case Kind::Point: ReadPointFromStream(stream, f.Key, &At<sPoint>(record, f.Offset)); break;
    case Kind::Attrib: {
      auto &attrib = At<EntityAttribDetails>(record, f.Offset);
      ReadTypedAttribFromStream(stream, f.Key, &attrib, lineTypes);
      // Must follow the read, which would otherwise overwrite the fixed type with the stored one.
      // With Second 13, for instance, the bay number attributes end up as type 13 whatever the
      // stream held; with 0 the stored type stands.
      if (f.Second > 0) attrib.AttribTypeID = f.Second;
      break;
    }
    case Kind::Text: ReadsCharFromStream(stream, f.Key, &At<sChar *>(record, f.Offset)); break;
    case Kind::Name:
      ReadsCharFromStream(stream, f.Key, &At<sChar *>(record, f.Offset));
      // The status test keeps the renaming away from a name that was not read properly.
      if (Ok(stream->Status)) UpdateLegacyParkingItemName(stream, &At<sChar *>(record, f.Offset));
      break;
    // Second holds the offset of the ID member here. Offset, which locates the pointer, is for the
    // writer.
    case Kind::Ref: ReadLongFromStream(stream, f.Key, &At<int32_t>(record, size_t(f.Second))); break;
  }
}

// Fields go out in table order, and that order is the stored layout. Adding, removing or moving a
// row changes the format, so a new field needs a version limit of its own in the reader. The loop
// does not test the status between fields.
void WriteFields(WriteStreamDetails *stream, const void *record, std::initializer_list<Field> fields) {
  for (const Field &f : fields) WriteField(stream, record, f);
}
// Reads in the same table order. Fields that depend on the version are kept out of the shared
// tables and read separately around this call, since the loop has no version test.
void ReadFields(ReadStreamDetails *stream, void *record, std::initializer_list<Field> fields, LinkedList *lineTypes) {
  for (const Field &f : fields) ReadField(stream, record, f, lineTypes);
}

// The member's name is also turned into the stored key, so renaming a member in its struct changes
// the key in the stream as well.
#define FIELD(kind, Record, member) Field{Kind::kind, u"" #member, offsetof(Record, member)}
// The last argument is the fixed type for the attribute's role, or 0 to keep the type that was
// stored.
#define ATTRIB(Record, member, type) Field{Kind::Attrib, u"" #member, offsetof(Record, member), type}
// Takes the key separately because it names the ID while the first offset is that of the pointer.
// The second offset is narrowed to int32_t to fit Second.
#define REF(Record, key, pointer, id) Field{Kind::Ref, key, offsetof(Record, pointer), int32_t(offsetof(Record, id))}

// Null settings give null line types, not an address computed from a null pointer.
LinkedList *LineTypesOf(DrawingSettings *settings) { return settings ? &settings->LineTypes : nullptr; }

// ---- Parking layout standard ------------------------------------------------------------------------------

using S = ParkingLayoutStandard;

// Rows 7 to 31 of the record, each attribute with its fixed-role type.
const std::initializer_list<Field> kStandardBody = {
    ATTRIB(S, BayNumberAttribs, 13),
    FIELD(Length, S, BayNumberOffset),
    FIELD(Length, S, BayNumberWidth),
    FIELD(Length, S, BayNumberHeight),
    FIELD(Angle, S, BayNumberRotation),
    FIELD(Long, S, BayNumberFlags),
    ATTRIB(S, CurbBayNumberAttribs, 14),
    FIELD(Length, S, CurbBayNumberOffsetFromSideline),
    FIELD(Length, S, CurbBayNumberOffset),
    FIELD(Length, S, CurbBayNumberWidth),
    FIELD(Length, S, CurbBayNumberHeight),
    FIELD(Angle, S, CurbBayNumberRotation),
    FIELD(Long, S, CurbBayNumberFlags),
    ATTRIB(S, WheelStopAttribs, 15),
    FIELD(Length, S, WheelStopOffset),
    FIELD(Length, S, WheelStopWidth),
    FIELD(Length, S, WheelStopLength),
    FIELD(Length, S, WheelStopEdgeOffset),
    FIELD(Length, S, WheelStopInnerBoxWidthIndent),
    FIELD(Length, S, WheelStopInnerBoxLengthIndent),
    FIELD(Long, S, WheelStopFlags),
    ATTRIB(S, ParkingMeterAttribs, 18),
    FIELD(Length, S, ParkingMeterOffset),
    FIELD(Length, S, ParkingMeterOffsetFromSideline),
    FIELD(Length, S, ParkingMeterMeterWidth),
    FIELD(Length, S, ParkingMeterMeterLength),
    FIELD(Length, S, ParkingMeterPostRadius),
    FIELD(Length, S, ParkingMeterMeterSeperator),
    FIELD(Long, S, ParkingMeterFlags),
    ATTRIB(S, SafetyPostAttribs, 17),
    FIELD(Length, S, SafetyPostOffset),
    FIELD(Length, S, SafetyPostWidth),
    FIELD(Length, S, SafetyPostLength),
    FIELD(Length, S, SafetyPostRadius),
    FIELD(Long, S, SafetyPostFlags),
    ATTRIB(S, PrivacyPostAttribs, 16),
    FIELD(Length, S, PrivacyPostOffset),
    FIELD(Length, S, PrivacyPostWidth),
    FIELD(Length, S, PrivacyPostLength),
    FIELD(Length, S, PrivacyPostRadius),
    FIELD(Long, S, PrivacyPostFlags),
    ATTRIB(S, EndIslandDataAttribs, 19),
    FIELD(Length, S, EndIslandDataCurbMinWidth),
    FIELD(Length, S, EndIslandDataInternalMinWidth),
    FIELD(Length, S, EndIslandDataRadius),
    FIELD(Length, S, EndIslandDataInnerRadius),
    FIELD(Length, S, EndIslandDataCurbGap),
    FIELD(Length, S, EndIslandDataHatchGap),
    FIELD(Angle, S, EndIslandDataHatchAngle),
    FIELD(Angle, S, EndIslandDataCrossHatchAngle),
    FIELD(Long, S, EndIslandDataFlags),
    ATTRIB(S, BendIslandDataAttribs, 20),
    FIELD(Length, S, BendIslandDataCurbMinWidth),
    FIELD(Length, S, BendIslandDataInternalMinWidth),
    FIELD(Length, S, BendIslandDataRadius),
    FIELD(Length, S, BendIslandDataInnerRadius),
    FIELD(Length, S, BendIslandDataCurbGap),
    FIELD(Length, S, BendIslandDataHatchGap),
    FIELD(Angle, S, BendIslandDataHatchAngle),
    FIELD(Angle, S, BendIslandDataCrossHatchAngle),
    FIELD(Long, S, BendIslandDataFlags),
};

// The four construction attributes keep their stored type.
const std::initializer_list<Field> kConstructionAttribs = {
    ATTRIB(S, FlowDirectionAttribs, 0), ATTRIB(S, AsleWidthAttribs, 0), ATTRIB(S, RowDefinitionLineAttribs, 0),
    ATTRIB(S, LotBoundaryLineAttribs, 0)};

// Each default is a pair in the record: the pointer serves the writer and the ID member the
// reader. The entries they refer to come later in the stream than these IDs, so the IDs cannot be
// turned into pointers at the time they are read.
const std::initializer_list<Field> kStandardDefaults = {
    REF(S, u"DefaultBayTypeID", DefaultBayType, DefaultBayTypeID),
    REF(S, u"DefaultServiceTypeID", DefaultServiceType, DefaultServiceTypeID),
    REF(S, u"DefaultVehicleClassID", DefaultVehicleClass, DefaultVehicleClassID),
    REF(S, u"DefaultAngleID", DefaultAngle, DefaultAngleID),
    REF(S, u"DefaultSafetyZoneID", DefaultSafetyZone, DefaultSafetyZoneID),
    REF(S, u"DefaultBayMarkingID", DefaultBayMarking, DefaultBayMarkingID),
    REF(S, u"DefaultBaySymbolID", DefaultBaySymbol, DefaultBaySymbolID),
};

using SZ = ParkingLayoutStandardSafetyZone;
using BM = ParkingLayoutStandardBayMarking;
using BS = ParkingLayoutStandardBaySymbol;
using ST = ParkingLayoutStandardServiceType;
using VC = ParkingLayoutStandardVehicleClass;
using VA = ParkingLayoutStandardValidAngle;
using BT = ParkingLayoutStandardBayType;
using BZ = ParkingLayoutStandardBaySize;

// One kind of entry: its struct id, JSON array, list in the standard, record size and fields after "ID".
struct EntryKind {
  // Doubles as the "ObjectType" tag before an entry in the binary form and as the section number
  // in the JSON form.
  int32_t StructID;
  const char16_t *Array;
  // A pointer to member, so that one loop can visit all the lists of any standard as
  // standard->*k.List.
  LinkedList S::*List;
  // The size that ReadEntry allocates, which must be that of the struct whose offsets the Fields
  // use.
  int32_t Size;
  // An initializer_list does not own its elements. The field lists stay valid because they
  // initialise an object of static lifetime; an EntryKind filled by later assignment from a braced
  // list would be left pointing at dead elements.
  std::initializer_list<Field> Fields;
};

// In the order written (and walked by the JSON reader).
const EntryKind kEntryKinds[] = {
    {STRUCTID_ParkingLayoutStandardSafetyZone, u"SafetyZones", &S::SafetyZones, int32_t(sizeof(SZ)),
     {FIELD(Name, SZ, Name), FIELD(Length, SZ, SafetyZoneRadius), FIELD(Length, SZ, SafetyZoneBayOffset),
      FIELD(Length, SZ, DriverSafetyZoneWidth), FIELD(Length, SZ, PassangerSafetyZoneWidth),
      FIELD(Length, SZ, EntranceSafetyZoneDepth), FIELD(Length, SZ, SafetyZoneHatchGap),
      FIELD(Angle, SZ, SafetyZoneHatchAngle), FIELD(Angle, SZ, SafetyZoneCrossHatchAngle), FIELD(Long, SZ, Flags),
      ATTRIB(SZ, SafetyZoneAttribs, 1)}},
    {STRUCTID_ParkingLayoutStandardBayMarking, u"BayMarkings", &S::BayMarkings, int32_t(sizeof(BM)),
     {FIELD(Name, BM, Name), FIELD(Length, BM, SidelineOffset), FIELD(Length, BM, SidelineHairpinSeparation),
      FIELD(Length, BM, TBarWidth), FIELD(Length, BM, TBarLength), FIELD(Length, BM, BayMarkingHatchGap),
      FIELD(Angle, BM, BayMarkingHatchAngle), FIELD(Angle, BM, BayMarkingCrossHatchAngle), FIELD(Long, BM, Flags),
      ATTRIB(BM, GlobalAttribs, 2), ATTRIB(BM, SidelineAttribs, 3), ATTRIB(BM, BaselineAttribs, 4),
      ATTRIB(BM, EntranceLineAttribs, 5), ATTRIB(BM, TBarAttribs, 6)}},
    {STRUCTID_ParkingLayoutStandardBaySymbol, u"BaySymbols", &S::BaySymbols, int32_t(sizeof(BS)),
     {FIELD(Name, BS, Name), FIELD(Long, BS, SymbolID), FIELD(Length, BS, SymbolHeight), FIELD(Length, BS, SymbolWidth),
      FIELD(Length, BS, SymbolOffset), FIELD(Long, BS, Flags), ATTRIB(BS, SymbolAttribs, 7), FIELD(Text, BS, Text),
      FIELD(Length, BS, TextHeight), FIELD(Length, BS, TextWidth), FIELD(Angle, BS, TextRotation),
      FIELD(Length, BS, TextOffset), ATTRIB(BS, TextAttribs, 8)}},
    {STRUCTID_ParkingLayoutStandardServiceType, u"ServiceTypes", &S::ServiceTypes, int32_t(sizeof(ST)),
     {FIELD(Name, ST, Name), FIELD(Length, ST, DefaultAisleWidthOneWay), FIELD(Length, ST, DefaultAisleWidthTwoWay),
      FIELD(Length, ST, DefaultAccessRoadWidthOneWay), FIELD(Length, ST, DefaultAccessRoadWidthTwoWay),
      FIELD(Length, ST, DefaultFootpathWidth)}},
    {STRUCTID_ParkingLayoutStandardVehicleClass, u"VehicleClasses", &S::VehicleClasses, int32_t(sizeof(VC)),
     {FIELD(Name, VC, Name), FIELD(Length, VC, DefaultBayLength), FIELD(Length, VC, DefaultBayWidth)}},
    {STRUCTID_ParkingLayoutStandardValidAngle, u"ValidAngles", &S::ValidAngles, int32_t(sizeof(VA)),
     {FIELD(Angle, VA, Angle)}},
    {STRUCTID_ParkingLayoutStandardBayType, u"BayTypes", &S::BayTypes, int32_t(sizeof(BT)),
     {FIELD(Name, BT, Name), REF(BT, u"SafetyZoneID", SafetyZone, SafetyZoneID),
      REF(BT, u"BayMarkingID", BayMarking, BayMarkingID), REF(BT, u"SymbolID", BaySymbol, SymbolID),
      FIELD(Long, BT, Flags), FIELD(Length, BT, BayWidth)}},
    {STRUCTID_ParkingLayoutStandardBaySize, u"BaySizes", &S::BaySizes, int32_t(sizeof(BZ)),
     {FIELD(Length, BZ, BayLength), FIELD(Length, BZ, BayWidth), FIELD(Length, BZ, BayDepth),
      FIELD(Length, BZ, AisleWidthOneWay), FIELD(Length, BZ, AisleWidthTwoWay),
      REF(BZ, u"ServiceTypeID", ServiceType, ServiceTypeID), REF(BZ, u"VehicleClassID", VehicleClass, VehicleClassID),
      REF(BZ, u"AngleID", Angle, AngleID)}},
};

// Null means that the tag belongs to no kind of entry. The binary reader takes that as the sign of
// a broken stream.
const EntryKind *FindEntryKind(int32_t structID) {
  for (const EntryKind &k : kEntryKinds)
    if (k.StructID == structID) return &k;
  return nullptr;
}

// One entry of kind k, made in the standard (its "ObjectType" read or its element entered).
void ReadEntry(ReadStreamDetails *stream, ParkingLayoutStandard *standard, const EntryKind &k, LinkedList *lineTypes) {
  void *entry = AllocateMemory(int16_t(k.StructID), k.Size, "PRK_MEMORY", __LINE__);
  // Failing the stream is how the caller learns of this, as there is no return value. It also ends
  // the caller's loop over the tags.
  if (!entry) {
    Fail(stream);
    return;
  }
  RecordHeader(entry)->Owner = standard;
  // The entry joins the standard before any of its fields are read. If the read then fails
  // halfway, the entry is still reachable from the standard instead of being lost.
  AddToLList(entry, &(standard->*k.List));
  // The ID is read here and not from the table, just as the writer puts it out ahead of k.Fields.
  ReadLongFromStream(stream, u"ID", &static_cast<PartHead *>(entry)->ID);
  ReadFields(stream, entry, k.Fields, lineTypes);
}

}  // namespace

// Replaces two old built-in names, each below its own version. In a stream of version 160001,
// "Disabled" still becomes "Accessible" but "Normal" stays; at 160000 both are replaced; from
// 160002 on neither is. Other names are left alone. The result is 1 in every case, so it says
// nothing about success.
int32_t UpdateLegacyParkingItemName(ReadStreamDetails *stream, sChar **name) {
  if (!stream || !name) return 1;
  const int64_t v = Version(stream);
  if (v < kAccessibleNameBefore && WStrICmp(sCharPtr(*name), u"Disabled") == 0)
    CopyTosChar(SCHAR_TAG, name, u"Accessible");
  else if (v < kStandardNameBefore && WStrICmp(sCharPtr(*name), u"Normal") == 0)
    CopyTosChar(SCHAR_TAG, name, u"Standard");
  return 1;
}

// Writes the record's fixed fields first, then its entries kind by kind. No version is tested
// here: every field goes out, so the stream must be marked with a version for which the reader
// expects them all. WriteParkingStandardDetailsToStream sets that version before it comes here.
int32_t WriteParkingLayoutStandardToStream(WriteStreamDetails *stream, const char16_t *name,
                                           ParkingLayoutStandard *standard) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!standard) return Fail(stream);
  BeginWriteStreamGroup(stream, name);
  WriteVersionDataToStream(stream, u"VersionData", &standard->VersionData);
  WriteLongToStream(stream, u"ParentID", standard->ParentID);
  WriteLongToStream(stream, u"ID", standard->ID);
  WriteFields(stream, standard,
              {FIELD(Text, S, Name), FIELD(Text, S, Source), FIELD(Text, S, Notes), FIELD(Text, S, Description),
               FIELD(Text, S, WebSite), FIELD(Text, S, PictureFilename), FIELD(Text, S, GUID)});
  // Units and the construction flags stand outside the tables: there is no kind for a unit, and
  // these two have to come between the texts and the construction attributes.
  WriteUnitToStream(stream, u"EditingUnits", standard->EditingUnits);
  WriteLongToStream(stream, u"ConstructionFlags", int32_t(standard->ConstructionFlags));
  // These three blocks must keep this order, which is that of the reader. The defaults precede the
  // entries they name.
  WriteFields(stream, standard, kConstructionAttribs);
  WriteFields(stream, standard, kStandardBody);
  WriteFields(stream, standard, kStandardDefaults);
  for (const EntryKind &k : kEntryKinds) {
    // Stops at the first failure, so a broken stream is not fed the rest of the list. An empty
    // list writes nothing, not even an empty array.
    for (void *e = (standard->*k.List).Head; e && Ok(stream->Status); e = RecordHeader(e)->Next) {
      // The array is opened and closed around each single entry, not around the whole list.
      BeginWriteStreamArray(stream, k.Array, true);
      // The binary form has no names to tell one kind of entry from another, so a tag goes ahead
      // of each. In JSON the array's key does that.
      if (!stream->IsJson) WriteLongToStream(stream, u"ObjectType", k.StructID);
      WriteLongToStream(stream, u"ID", IDOf(e));
      WriteFields(stream, e, k.Fields);
      EndWriteStreamArray(stream, k.Array, true);
    }
  }
  // A tag of 0 ends the entries. The binary reader loops until it meets one.
  if (!stream->IsJson) WriteLongToStream(stream, u"ObjectType", 0);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Fills a standard from either form of the stream. It must be told the version first, since that
// decides which fields are expected; taking a field the version lacks, or leaving one out, would
// shift everything after it in the binary form. Line types come from the settings, which may be
// null.
int32_t ReadParkingLayoutStandardFromStream(ReadStreamDetails *stream, const char16_t *name,
                                            ParkingLayoutStandard *standard, DrawingSettings *settings) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!standard) return Fail(stream);
  LinkedList *lineTypes = LineTypesOf(settings);
  const int64_t v = Version(stream);
  // Comes before any reading because entries are appended to the standard's lists. Without it a
  // standard read a second time would mix its former entries with the new ones.
  ReleaseParkingLayoutStandardData(standard);
  BeginReadStreamGroup(stream, name);
  ReadVersionDataFromStream(stream, u"VersionData", &standard->VersionData);
  ReadLongFromStream(stream, u"ParentID", &standard->ParentID);
  ReadLongFromStream(stream, u"ID", &standard->ID);
  // These three texts are in streams of every version. The next three are taken from 180133 on: a
  // stream of 180132 goes straight from Notes to the GUID.
  ReadFields(stream, standard, {FIELD(Text, S, Name), FIELD(Text, S, Source), FIELD(Text, S, Notes)}, lineTypes);
  if (v >= kStandardTextsFrom)
    ReadFields(stream, standard, {FIELD(Text, S, Description), FIELD(Text, S, WebSite), FIELD(Text, S, PictureFilename)},
               lineTypes);
  ConvertLegacyLineBreaks(stream, &standard->Description);
  ConvertLegacyLineBreaks(stream, &standard->Notes);
  // The GUID comes after the version-dependent texts, as in the writer. A standard too old to have
  // one is given a new one, unless the stream has already failed.
  if (v >= kStandardGUIDFrom) ReadsCharFromStream(stream, u"GUID", &standard->GUID);
  else if (Ok(stream->Status)) GetsCharGUID(&standard->GUID);
  ReadUnitFromStream(stream, u"EditingUnits", &standard->EditingUnits);
  // The flags are unsigned in the record while the stream function takes a signed long; the cast
  // passes the same 32 bits.
  ReadLongFromStream(stream, u"ConstructionFlags", reinterpret_cast<int32_t *>(&standard->ConstructionFlags));
  if (v >= kConstructionAttribsFrom) ReadFields(stream, standard, kConstructionAttribs, lineTypes);
  ReadFields(stream, standard, kStandardBody, lineTypes);
  // Moves the flag from the old bit to the new one. Flags of 0x9 lose 0x8 and gain 0x4, giving
  // 0x5. Flags of 0x4 become 0, as the new bit had no such meaning then.
  if (Ok(stream->Status) && v < kWheelStopFlagsFrom) {
    // Must be taken before both bits are cleared on the next line, or the flag would be lost.
    const bool old = standard->WheelStopFlags & kWheelStopOldBit;
    standard->WheelStopFlags &= ~(kWheelStopOldBit | kWheelStopNewBit);
    if (old) standard->WheelStopFlags |= kWheelStopNewBit;
  }
  // Reads IDs into the ID members; the default pointers are not set by this call.
  ReadFields(stream, standard, kStandardDefaults, lineTypes);
  if (stream->IsJson) {
    // The section list is built from kEntryKinds, so a kind added to that table is read from JSON
    // without a change here.
    int32_t ids[std::size(kEntryKinds)];
    for (size_t i = 0; i < std::size(kEntryKinds); ++i) ids[i] = kEntryKinds[i].StructID;
    // The lambda dereferences the result of FindEntryKind without a test. That holds as long as
    // the tags handed back are among the IDs passed in, which all come from the table.
    ReadStreamSections(stream, ids, int32_t(std::size(ids)),
                       [&](int32_t tag) { ReadEntry(stream, standard, *FindEntryKind(tag), lineTypes); });
  } else {
    int32_t tag = 0;
    ReadLongFromStream(stream, u"ObjectType", &tag);
    // The binary form is a run of tag and entry pairs, closed by a 0. A failed status ends the
    // loop as well.
    while (Ok(stream->Status) && tag != 0) {
      const EntryKind *k = FindEntryKind(tag);
      // The size of an unknown entry cannot be told, so there is no way to step over it to the
      // next tag, and the read is given up.
      if (!k) {
        Fail(stream);
        break;
      }
      ReadEntry(stream, standard, *k, lineTypes);
      // Cleared before the next read, so that the old tag cannot be taken for a new one if the
      // read stores nothing.
      tag = 0;
      ReadLongFromStream(stream, u"ObjectType", &tag);
    }
  }
  EndReadStreamGroup(stream, name);
  // Runs on a fully read standard alone, when the entries that its IDs refer to are in their
  // lists.
  if (Ok(stream->Status)) ValidateParkingStandard(standard);
  return stream->Status;
}

// ---- Parking standards file body ---------------------------------------------------------------------------

namespace {

using G = ParkingLayoutStandardGroup;
using PF = ParkingLayoutStandardFile;

// The GUID is in this table together with the newer texts, so both are read or skipped under the
// one version limit.
const std::initializer_list<Field> kFileRecordTexts = {FIELD(Text, PF, Description), FIELD(Text, PF, WebSite),
                                                       FIELD(Text, PF, PictureFilename), FIELD(Text, PF, GUID)};
// As with the file record, the GUID shares the limit of the texts. Name is not included because
// groups of every version have it.
const std::initializer_list<Field> kGroupTexts = {FIELD(Text, G, Notes),       FIELD(Text, G, Source),
                                                  FIELD(Text, G, Description), FIELD(Text, G, WebSite),
                                                  FIELD(Text, G, PictureFilename), FIELD(Text, G, GUID)};

// Tells whether another standard of the file has this ID. The exception lets a standard that is
// already in the item list be checked without matching itself. Groups are passed over, even one
// with the same ID.
bool HasStandardOfID(const ParkingLayoutStandardFile *file, const ParkingLayoutStandard *except, int32_t id) {
  for (void *item = file->Items.Head; item; item = RecordHeader(item)->Next)
    if (item != except && RecordHeader(item)->StructID == STRUCTID_ParkingLayoutStandard &&
        static_cast<ParkingLayoutStandard *>(item)->ID == id)
      return true;
  return false;
}

// The highest ID of the file, its items and every entry of its standards.
int32_t HighestID(const ParkingLayoutStandardFile *file) {
  // Starts from the file's own ID, so a file without items still gives a proper answer. Groups,
  // standards and entries are counted together because a new ID has to be free among all of them;
  // users have a counter of their own and are left out.
  int32_t highest = file->ID;
  for (void *item = file->Items.Head; item; item = RecordHeader(item)->Next) {
    if (RecordHeader(item)->StructID == STRUCTID_ParkingLayoutStandardGroup) {
      highest = std::max(highest, static_cast<G *>(item)->ID);
    } else if (RecordHeader(item)->StructID == STRUCTID_ParkingLayoutStandard) {
      auto *s = static_cast<S *>(item);
      highest = std::max(highest, s->ID);
      for (const EntryKind &k : kEntryKinds)
        for (void *e = (s->*k.List).Head; e; e = RecordHeader(e)->Next) highest = std::max(highest, IDOf(e));
    }
  }
  return highest;
}

}  // namespace

// The group's place in the tree is carried by ParentID and ID; nothing about its children is
// written here.
int32_t WriteParkingLayoutStandardGroupToStream(WriteStreamDetails *stream, const char16_t *name,
                                                ParkingLayoutStandardGroup *group) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!group) return Fail(stream);
  BeginWriteStreamGroup(stream, name);
  WriteLongToStream(stream, u"ParentID", group->ParentID);
  WriteLongToStream(stream, u"ID", group->ID);
  WritesCharToStream(stream, u"Name", group->Name);
  WriteFields(stream, group, kGroupTexts);
  // Stored as exactly 1 or 0, whatever nonzero value the member holds.
  WriteLongToStream(stream, u"IsNotes", group->IsNotes ? 1 : 0);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Returns 1 even on failure, unlike the reader of standards. A caller has to look at the stream's
// status to learn how it went.
int32_t ReadParkingLayoutStandardGroupFromStream(ReadStreamDetails *stream, const char16_t *name,
                                                 ParkingLayoutStandardGroup *group) {
  if (!Ok(stream->Status)) return 1;
  if (!group) {
    Fail(stream);
    return 1;
  }
  BeginReadStreamGroup(stream, name);
  ReadLongFromStream(stream, u"ParentID", &group->ParentID);
  ReadLongFromStream(stream, u"ID", &group->ID);
  ReadsCharFromStream(stream, u"Name", &group->Name);
  // An older group ends after its name. It gets a new GUID, and its other texts and IsNotes are
  // not touched.
  if (Version(stream) >= kStandardTextsFrom) {
    ReadFields(stream, group, kGroupTexts, nullptr);
    ConvertLegacyLineBreaks(stream, &group->Description);
    ConvertLegacyLineBreaks(stream, &group->Notes);
    int32_t notes = 0;
    ReadLongFromStream(stream, u"IsNotes", &notes);
    // Brings any nonzero stored value down to 1, matching the writer.
    group->IsNotes = notes != 0 ? 1 : 0;
  } else if (Ok(stream->Status)) {
    GetsCharGUID(&group->GUID);
  }
  EndReadStreamGroup(stream, name);
  return 1;
}

// Writes the header record, then the users, then the groups and standards in the order of the item
// list. In the binary form each of these record kinds except the users is given its tag here. A
// successful write also marks the file as saved, so this has an effect on the file beyond the
// stream.
int32_t WriteParkingLayoutStandardFileToStream(WriteStreamDetails *stream, const char16_t *name,
                                               ParkingLayoutStandardFile *file) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!file) return Fail(stream);
  BeginWriteStreamGroup(stream, name);
  if (!stream->IsJson) WriteLongToStream(stream, u"ObjectType", STRUCTID_ParkingLayoutStandardFile);
  // The header record has a group of its own inside the outer one. It is closed before the users
  // and items, which are its neighbours and not its children.
  BeginWriteStreamGroup(stream, u"ParkingLayoutStandardFile");
  WriteVersionDataToStream(stream, u"VersionData", &file->VersionData);
  WriteLongToStream(stream, u"ParentID", file->ParentID);
  WriteLongToStream(stream, u"ID", file->ID);
  WriteFields(stream, file, {FIELD(Text, PF, Name), FIELD(Text, PF, Notes), FIELD(Text, PF, Source)});
  WriteFields(stream, file, kFileRecordTexts);
  EndWriteStreamGroup(stream, u"ParkingLayoutStandardFile");
  for (auto *u = static_cast<User *>(file->Users.Head); u && Ok(stream->Status); u = NextRecord(u)) {
    // Deleted users stay in the list in memory but are left out of the stream. The loop's own step
    // still moves on to the next one.
    if (u->General.Deleted) continue;
    BeginWriteStreamArray(stream, u"Users", true);
    WriteUserToStream(stream, u"User", u);
    EndWriteStreamArray(stream, u"Users", true);
  }
  // Groups and standards share one list and are told apart by the struct ID in their header. An
  // item of another kind writes nothing.
  for (void *item = file->Items.Head; item && Ok(stream->Status); item = RecordHeader(item)->Next) {
    const int32_t id = RecordHeader(item)->StructID;
    if (id == STRUCTID_ParkingLayoutStandard) {
      BeginWriteStreamArray(stream, u"Standards", true);
      if (!stream->IsJson) WriteLongToStream(stream, u"ObjectType", id);
      WriteParkingLayoutStandardToStream(stream, u"ParkingLayoutStandard", static_cast<S *>(item));
      EndWriteStreamArray(stream, u"Standards", true);
    } else if (id == STRUCTID_ParkingLayoutStandardGroup) {
      BeginWriteStreamArray(stream, u"StandardGroups", true);
      if (!stream->IsJson) WriteLongToStream(stream, u"ObjectType", id);
      WriteParkingLayoutStandardGroupToStream(stream, u"ParkingLayoutStandardGroup", static_cast<G *>(item));
      EndWriteStreamArray(stream, u"StandardGroups", true);
    }
  }
  EndWriteStreamGroup(stream, name);
  // The file counts as saved only if the whole write succeeded. After a failure Modified and the
  // saved highest user ID keep their values, so the changes still show as unsaved.
  if (Ok(stream->Status)) {
    file->HighestUserIDSaved = file->HighestUserID;
    file->Modified = 0;
  }
  return stream->Status;
}

// Puts the version and units ahead of the file's contents and the closing marks after them.
int32_t WriteParkingStandardDetailsToStream(WriteStreamDetails *stream, const char16_t *name,
                                            ParkingLayoutStandardFile *file) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!file) return Fail(stream);
  BeginWriteStreamGroup(stream, name);
  // Set on the stream before anything is written, so that the stream's own version and the one
  // stored in it agree with the current layout that the nested writers produce.
  stream->DataVersion = kCurrentDataVersion;
  WriteLongToStream(stream, u"DataVersion", kCurrentDataVersion);
  WriteDataUnitsToStream(stream, u"FileType");
  WriteParkingLayoutStandardFileToStream(stream, u"StandardDetails", file);
  // The 0 ends the run of tagged items, and the check longs follow it. JSON has neither, and the
  // reader asks for neither there.
  if (!stream->IsJson) {
    WriteLongToStream(stream, u"ObjectType", 0);
    WriteCheckLongsToStream(stream, kParkingStandardFileCheckLongs);
  }
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Reads just the fields of the header record. It opens no group, and the name it is given is not
// used.
int32_t ReadParkingLayoutStandardFileHeaderFromStream(ReadStreamDetails *stream, const char16_t *,
                                                      ParkingLayoutStandardFile *file) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!file) return Fail(stream);
  ReadVersionDataFromStream(stream, u"VersionData", &file->VersionData);
  ReadLongFromStream(stream, u"ParentID", &file->ParentID);
  ReadLongFromStream(stream, u"ID", &file->ID);
  ReadFields(stream, file, {FIELD(Text, PF, Name), FIELD(Text, PF, Notes), FIELD(Text, PF, Source)}, nullptr);
  // The texts and the GUID come together or not at all. An older file is given a new GUID.
  if (Version(stream) >= kStandardTextsFrom) ReadFields(stream, file, kFileRecordTexts, nullptr);
  else if (Ok(stream->Status)) GetsCharGUID(&file->GUID);
  ConvertLegacyLineBreaks(stream, &file->Description);
  ConvertLegacyLineBreaks(stream, &file->Notes);
  return stream->Status;
}

// Reads the one item that the tag announces and adds it to the file. The tag itself has been taken
// from the stream by the caller. With dropDuplicates a standard whose ID the file already holds is
// thrown away after reading, so the earlier one stays; groups and users are not checked.
int32_t ReadParkingStandardItemFromStream(ReadStreamDetails *stream, int32_t tag, ParkingLayoutStandardFile *file,
                                          DrawingSettings *settings, bool dropDuplicates) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!file) return Fail(stream);
  switch (tag) {
    case STRUCTID_User: {
      auto *user = static_cast<User *>(ALLOCATE_RECORD(STRUCTID_User, int32_t(sizeof(User))));
      if (!user) return Fail(stream);
      user->Header.Owner = file;
      // Linked to the file before it is read, so a user whose read fails is still held by the
      // file's list.
      AddToLList(user, &file->Users);
      ReadUserFromStream(stream, u"User", user);
      // Keeps the counter at or above each user ID read. With a counter of 4, a user of ID 9
      // raises it to 9 and a later one of ID 2 leaves it there.
      file->HighestUserID = std::max(file->HighestUserID, user->General.ID);
      break;
    }
    case STRUCTID_ParkingLayoutStandardFile:
      ReadParkingLayoutStandardFileHeaderFromStream(stream, u"ParkingLayoutStandardFile", file);
      file->HeaderRead = 1;
      break;
    case STRUCTID_ParkingLayoutStandard: {
      ParkingLayoutStandard *standard = NewParkingLayoutStandard(file, file, settings, nullptr);
      if (!standard) return Fail(stream);
      ReadParkingLayoutStandardFromStream(stream, u"ParkingLayoutStandard", standard, settings);
      // The duplicate can be detected only now, because the ID is part of the record. Reading it
      // to the end first also leaves the stream at the next item. The standard itself is excepted
      // from the search.
      if (Ok(stream->Status) && dropDuplicates && HasStandardOfID(file, standard, standard->ID))
        DropParkingLayoutStandard(&standard);
      else if (Ok(stream->Status))
        ShowFileReadProgress(file->Name);
      break;
    }
    case STRUCTID_ParkingLayoutStandardGroup: {
      ParkingLayoutStandardGroup *group = NewParkingLayoutStandardGroup(file, nullptr, nullptr);
      if (!group) return Fail(stream);
      ReadParkingLayoutStandardGroupFromStream(stream, u"ParkingLayoutStandardGroup", group);
      if (Ok(stream->Status)) ShowFileReadProgress(file->Name);
      break;
    }
    default:
      // An item of unknown kind has no known length, so the read cannot go on past it.
      return Fail(stream);
  }
  return stream->Status;
}

// Hands each JSON section to the same item reader as the binary form. The item reader's return
// value is dropped, because failures are carried by the stream's status.
int32_t ReadParkingStandardJsonItemsFromStream(ReadStreamDetails *stream, ParkingLayoutStandardFile *file,
                                               DrawingSettings *settings) {
  static const int32_t kSections[] = {STRUCTID_ParkingLayoutStandardFile, STRUCTID_ParkingLayoutStandardGroup,
                                      STRUCTID_ParkingLayoutStandard, STRUCTID_User};
  // Duplicates are kept here; ReadParkingStandardDetailsFromStream has them renumbered when the
  // read is finished.
  return ReadStreamSections(stream, kSections, int32_t(std::size(kSections)), [&](int32_t tag) {
    ReadParkingStandardItemFromStream(stream, tag, file, settings, false);
  });
}

namespace {

// Sound behaviour, the same as the junction standards files': a group or standard whose ID is 0 or
// repeats an earlier one's takes a new ID above every ID of the file (the lowest ID the file does not
// hold when the highest leaves no room), so that the tree rebuilt from ParentID and ID gives each child
// one parent: the first record of an ID. True when an ID changed.
bool RenumberRepeatedIDs(ParkingLayoutStandardFile *file) {
  // The callback lists the IDs in use, for the case where the counter has no room left above the
  // highest. It includes the entries within standards, so a new ID cannot clash with one of
  // theirs. The caller must have raised IDCounter to the highest ID beforehand.
  cCounterIDs ids(&file->IDCounter, [file](cLowestFreeIDs &held) {
    held.Hold(file->ID);
    for (void *other = file->Items.Head; other; other = RecordHeader(other)->Next) {
      if (RecordHeader(other)->StructID == STRUCTID_ParkingLayoutStandardGroup) held.Hold(static_cast<G *>(other)->ID);
      if (RecordHeader(other)->StructID == STRUCTID_ParkingLayoutStandard) {
        auto *s = static_cast<S *>(other);
        held.Hold(s->ID);
        for (const EntryKind &k : kEntryKinds)
          for (void *e = (s->*k.List).Head; e; e = RecordHeader(e)->Next) held.Hold(IDOf(e));
      }
    }
  });
  bool renumbered = false;
  // The list order decides who keeps an ID. With items of ID 5, 7, 5 and 0, the first 5 and the 7
  // stay, while the second 5 and the 0 are renewed.
  for (void *item = file->Items.Head; item; item = RecordHeader(item)->Next) {
    const int32_t kind = RecordHeader(item)->StructID;
    // Points at the ID inside the item so that it can be changed in place. Items that are neither
    // group nor standard give null and are passed over.
    int32_t *id = kind == STRUCTID_ParkingLayoutStandardGroup ? &static_cast<G *>(item)->ID
                  : kind == STRUCTID_ParkingLayoutStandard    ? &static_cast<S *>(item)->ID
                                                               : nullptr;
    if (id && ids.Renew(id)) renumbered = true;
  }
  return renumbered;
}

}  // namespace

// Completes a file whose items have all been read. The steps depend on one another: the counter is
// raised, then repeated IDs are replaced with its help, and only then is the file validated, with
// its final IDs.
int32_t FinishParkingStandardFileRead(ParkingLayoutStandardFile *file) {
  if (!file) return 1;
  // A stored counter may lie below IDs that are in use. A counter of 10 with a highest ID of 42
  // becomes 42, while a counter of 50 is kept.
  file->IDCounter = std::max(file->IDCounter, HighestID(file));
  const bool renumbered = RenumberRepeatedIDs(file);
  ValidateParkingStandardFile(file);
  file->HighestUserIDSaved = file->HighestUserID;
  // A file whose IDs had to be changed differs from what is stored, so it starts as modified.
  // Otherwise a newly read file has no unsaved changes.
  file->Modified = renumbered ? 1 : 0;
  return 1;
}

// Reads version and units, then the items in either form, then the check longs, and finishes the
// file if nothing failed. No drawing settings are at hand here, so null is passed down and the
// attributes are read without line types.
int32_t ReadParkingStandardDetailsFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t,
                                             ParkingLayoutStandardFile *file) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!file) return Fail(stream);
  int32_t version = 0;
  ReadLongFromStream(stream, u"DataVersion", &version);
  // The version must be on the stream before any item is read, as the item readers choose their
  // fields by it. A version that could not be read is not put there.
  if (Ok(stream->Status)) stream->DataVersion = version;
  ReadDataUnitsFromStream(stream, u"FileType", &file->UnitSystem);
  CheckFileDataVersion(stream);
  // The items read below are appended to the file's lists, so what it held before has to go first.
  ReleaseParkingLayoutStandardFileData(file);
  BeginReadStreamGroup(stream, name);
  if (stream->IsJson) {
    ReadParkingStandardJsonItemsFromStream(stream, file, nullptr);
  } else {
    int32_t tag = 0;
    ReadLongFromStream(stream, u"ObjectType", &tag);
    // Each pass reads one item and then the next tag. The 0 written after the last item ends the
    // loop.
    while (Ok(stream->Status) && tag != 0) {
      ReadParkingStandardItemFromStream(stream, tag, file, nullptr, false);
      tag = 0;
      ReadLongFromStream(stream, u"ObjectType", &tag);
    }
  }
  EndReadStreamGroup(stream, name);
  // The writer puts the check longs in the binary form alone, after the closing 0 tag.
  if (Ok(stream->Status) && !stream->IsJson) ReadCheckLongsFromStream(stream, kParkingStandardFileCheckLongs);
  // A file that was read in part is not finished or renumbered. The failure is logged, and the
  // caller gets it as the status.
  if (Ok(stream->Status)) FinishParkingStandardFileRead(file);
  else LogCorrupt();
  return stream->Status;
}

// ---- Parking row -------------------------------------------------------------------------------------------

namespace {

using R = ParkingRowDetails;
using SD = ParkingRowSideDetails;
using V = ParkingVertexDetails;
using SB = ParkingSpecialBayDetails;
using B = ParkingBayDetails;
using E = ParkingBayEnd;
using P = ParkingPolygonDetails;

// Rows 3 to 8; the lock flags are plain longs (see the header).
const std::initializer_list<Field> kRowFields = {FIELD(Length, R, FootPathWidth), FIELD(Long, R, EndCurbAnglesLocked),
                                                 FIELD(Long, R, StartCurbAnglesLocked), FIELD(Long, R, AnglesLocked),
                                                 FIELD(Long, R, BayInterlockMode), FIELD(Long, R, BayPathEdgeMode)};
// The side block after its five IDs, less "DirectionOfTravel".
const std::initializer_list<Field> kSideFields = {
    FIELD(Angle, SD, StartCurbAngle), FIELD(Angle, SD, EndCurbAngle),  FIELD(Long, SD, BaysAngledAgainstFlow),
    FIELD(Long, SD, Enabled),         FIELD(Long, SD, StartBayNumber), FIELD(Distance, SD, SideDepth),
    FIELD(Double, SD, SinBayAngle),   FIELD(Double, SD, CosBayAngle)};
// A vertex less "Tangential".
const std::initializer_list<Field> kVertexFields = {
    FIELD(Long, V, Number),
    FIELD(Point, V, Point),
    FIELD(Double, V, Bulge),
    ATTRIB(V, IslandDataAttribs, 0),
    FIELD(Length, V, IslandDataCurbMinWidth),
    FIELD(Length, V, IslandDataInternalMinWidth),
    FIELD(Length, V, IslandDataRadius),
    FIELD(Length, V, IslandDataInnerRadius),
    FIELD(Length, V, IslandDataCurbGap),
    FIELD(Length, V, IslandDataHatchGap),
    FIELD(Angle, V, IslandDataHatchAngle),
    FIELD(Angle, V, IslandDataCrossHatchAngle),
    FIELD(Long, V, IslandDataFlags)};
// A special-bay range after its "BayTypeID".
const std::initializer_list<Field> kSpecialBayFields = {FIELD(Long, SB, VertexNumber), FIELD(Long, SB, BayNumber),
                                                        FIELD(Long, SB, BayCount), FIELD(Long, SB, Side),
                                                        FIELD(Length, SB, Width)};
// A bay after its "BayTypeID", then each end.
const std::initializer_list<Field> kBayFields = {FIELD(Long, B, Number), FIELD(Long, B, VertexBayNumber),
                                                 FIELD(Distance, B, SafetyZoneDepth)};
// Applied twice for each bay, once for each of its Ends, directly after kBayFields. The keys are
// the same for both, so the order alone tells the ends apart.
const std::initializer_list<Field> kBayEndFields = {FIELD(Distance, E, Length), FIELD(Long, E, SafetyZoneShaired),
                                                    FIELD(Distance, E, SafetyZoneCurbWidth), FIELD(Double, E, Angle),
                                                    FIELD(Point, E, Point)};
// The kinds differ from those of the islands: here HatchGap is a plain long and HatchBaseAngle a
// plain double, not a length and an angle. They have to stay so for stored rows to read back
// unchanged.
const std::initializer_list<Field> kPolygonFields = {ATTRIB(P, PolygonAttribs, 0), FIELD(Double, P, HatchBaseAngle),
                                                     FIELD(Long, P, HatchGap), FIELD(Angle, P, HatchAngle),
                                                     FIELD(Angle, P, CrossHatchAngle), FIELD(Long, P, Flags)};

// The five IDs come from the linked parts. A row without a standard writes 0 for all five and does
// not follow the side's pointers.
void WriteSide(WriteStreamDetails *stream, const ParkingRowDetails *row, const ParkingRowSideDetails &side) {
  const bool linked = row->Standard != nullptr;
  WriteLongToStream(stream, u"BayTypeID", linked ? IDOf(side.BayType) : 0);
  WriteLongToStream(stream, u"ServiceTypeID", linked ? IDOf(side.ServiceType) : 0);
  WriteLongToStream(stream, u"VehicleClassID", linked ? IDOf(side.VehicleClass) : 0);
  WriteLongToStream(stream, u"AngleID", linked ? IDOf(side.Angle) : 0);
  // The zone's ID is taken through its own type and not through IDOf, so the null test has to be
  // made here.
  WriteLongToStream(stream, u"ZoneID", linked && side.Zone ? int32_t(side.Zone->ID) : 0);
  WriteFields(stream, &side, kSideFields);
  WriteLongToStream(stream, u"DirectionOfTravel", side.DirectionOfTravel);
}

// Stores the five IDs without looking up the parts, so the side's pointers are not set on return.
void ReadSide(ReadStreamDetails *stream, ParkingRowSideDetails *side) {
  ReadLongFromStream(stream, u"BayTypeID", &side->BayTypeID);
  ReadLongFromStream(stream, u"ServiceTypeID", &side->ServiceTypeID);
  ReadLongFromStream(stream, u"VehicleClassID", &side->VehicleClassID);
  ReadLongFromStream(stream, u"AngleID", &side->AngleID);
  ReadLongFromStream(stream, u"ZoneID", &side->ZoneID);
  ReadFields(stream, side, kSideFields, nullptr);
  // A stream of version 150051 goes on to the next side, or to the first item tag, at this point.
  if (Version(stream) >= kDirectionOfTravelFrom) ReadLongFromStream(stream, u"DirectionOfTravel", &side->DirectionOfTravel);
}

// The short header of rows older than 88001.
void ReadLegacyRowHeader(ReadStreamDetails *stream, const char16_t *name, HostInterfaceData *host) {
  ReadVersionDataFromStream(stream, u"VersionData", &host->VersionData);
  ReadUnitFromStream(stream, u"DrawingUnits", &host->DrawingUnits);
  ReadDistanceFromStream(stream, u"DBUToDUFactorDistanceFactor", &host->DBUnitToDwgDistanceFactor);
  ReadDoubleFromStream(stream, u"UnitToDUFactor", &host->UnitToDUFactor);
  // The value is read into a 32-bit local and narrowed to 16 bits when stored. It starts from the
  // present value, and a failed read leaves the convention unchanged.
  int32_t layering = host->LayeringConvention;
  if (Ok(ReadLongFromStream(stream, name, &layering))) host->LayeringConvention = uint16_t(layering);
  ReadLongFromStream(stream, u"LevelNumber", &host->LevelNumber);
  // These two values are no longer kept, but they must still be taken from the stream to reach
  // what follows.
  ReadDoubleFromStream(stream, u"RandomizedDistanceX", nullptr);
  ReadDoubleFromStream(stream, u"RandomizedDistanceY", nullptr);
  // This function is used for versions below 88001, so these four texts are in fact read for
  // version 88000 alone.
  if (Version(stream) >= kRowLegacyTextsFrom) {
    ReadsCharFromStream(stream, u"Title", &host->Title);
    ReadsCharFromStream(stream, u"Comment", &host->Comment);
    ReadsCharFromStream(stream, u"Draftsman", &host->Draftsman);
    ReadsCharFromStream(stream, u"StatusText", &host->StatusText);
  }
}

// Reads a bay and ties it to its vertex and side. The vertex is looked up among those the row
// already has, so vertices must come before bays in the stream, as WriteParkingRowDetailsToStream
// puts them.
void ReadBay(ReadStreamDetails *stream, ParkingRowDetails *row) {
  ParkingBayDetails *bay = CreateParkingBayDetails(row);
  if (!bay) {
    Fail(stream);
    return;
  }
  ReadLongFromStream(stream, u"VertexNumber", &bay->VertexNumber);
  bay->Vertex = nullptr;
  // The first vertex with the number wins. If there is none, the bay is kept with a null Vertex, a
  // case that the writer allows for.
  for (auto *v = static_cast<ParkingVertexDetails *>(row->Vertices.Head); v && !bay->Vertex; v = NextRecord(v))
    if (v->Number == bay->VertexNumber) bay->Vertex = v;
  ReadLongFromStream(stream, u"SideDetailsID", &bay->SideDetailsID);
  if (Ok(stream->Status) && bay->SideDetailsID != 0 && bay->SideDetailsID != 1) {
    // Sound behaviour: a row has two sides; any other index would address memory outside the row.
    Fail(stream);
    return;
  }
  // The choice between 1 and 0 keeps the index inside the row even when the stream has failed and
  // the test above was passed over.
  bay->Side = &row->Sides[bay->SideDetailsID == 1 ? 1 : 0];
  ReadLongFromStream(stream, u"BayTypeID", &bay->BayTypeID);
  ReadFields(stream, bay, kBayFields, nullptr);
  for (ParkingBayEnd &end : bay->Ends) ReadFields(stream, &end, kBayEndFields, nullptr);
}

// One tagged item of the row; *polygon is the current polygon. Unknown struct ids read nothing.
void ReadRowItem(ReadStreamDetails *stream, ParkingRowDetails *row, int32_t tag, ParkingPolygonDetails **polygon) {
  // Taken from the row's own settings; without settings the attributes are read with null line
  // types.
  LinkedList *lineTypes = LineTypesOf(row->HostData.Settings);
  switch (tag) {
    case STRUCTID_ParkingVertexDetails: {
      ParkingVertexDetails *v = CreateParkingVertexDetails(row);
      if (!v) {
        Fail(stream);
        return;
      }
      ReadFields(stream, v, kVertexFields, lineTypes);
      // Gives vertices from before version 110001 a definite value.
      v->Tangential = 0;
      if (Version(stream) >= kTangentialFrom) ReadLongFromStream(stream, u"Tangential", &v->Tangential);
      break;
    }
    case STRUCTID_ParkingSpecialBayDetails: {
      ParkingSpecialBayDetails *range = CreateParkingSpecialBayDetails(row);
      if (!range) {
        Fail(stream);
        return;
      }
      // Precedes the table, as in the writer. The bay type is stored as an ID here, without
      // setting the range's pointer.
      ReadLongFromStream(stream, u"BayTypeID", &range->BayTypeID);
      ReadFields(stream, range, kSpecialBayFields, nullptr);
      break;
    }
    case STRUCTID_ParkingBayDetails: ReadBay(stream, row); break;
    case STRUCTID_ParkingPolygonDetails:
      *polygon = CreateParkingPolygonDetails(row);
      // The new polygon has already replaced the current one, so the vertices that follow go to it
      // and no longer to the one before.
      if (!*polygon) {
        Fail(stream);
        return;
      }
      ReadFields(stream, *polygon, kPolygonFields, lineTypes);
      break;
    case STRUCTID_ParkingPolygonVertex: {
      if (!*polygon) {
        // Sound behaviour: a vertex with no polygon to join is read and dropped, keeping the stream in step.
        sPoint scratch{};
        ReadPointFromStream(stream, u"Point", &scratch);
        break;
      }
      // A stored vertex does not say which polygon it belongs to. It joins the last one read, so
      // each polygon must be followed by its own vertices before the next polygon begins.
      ParkingPolygonVertex *v = CreateParkingPolygonVertex(*polygon);
      if (!v) {
        Fail(stream);
        return;
      }
      ReadPointFromStream(stream, u"Point", &v->Point);
      break;
    }
    case STRUCTID_AuditException:
      ReadAuditExceptionFromStream(stream, &row->HostData, row, STRUCTID_ParkingRowDetails);
      break;
    default:
      break;
  }
}

}  // namespace

// Writes the row as header, two sides and a run of tagged items. The tags are written without
// asking for the stream's form, and the order matters: vertices go before the bays that refer to
// them by number, and a polygon's vertices right after the polygon.
int32_t WriteParkingRowDetailsToStream(WriteStreamDetails *stream, const char16_t *name, ParkingRowDetails *row) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!row) return Fail(stream);
  WriteHostInterfaceDataToStream(stream, name, &row->HostData);
  // The ID comes from the linked standard. A row without one writes 0, whatever its
  // ParkingStandardID holds.
  WriteLongToStream(stream, u"ParkingStandardID", row->Standard ? row->Standard->ID : 0);
  WriteFields(stream, row, kRowFields);
  // The sides carry no tag or number in the stream, so their order in the array is what tells them
  // apart.
  for (const ParkingRowSideDetails &side : row->Sides) WriteSide(stream, row, side);
  for (auto *v = static_cast<ParkingVertexDetails *>(row->Vertices.Head); v; v = NextRecord(v)) {
    WriteLongToStream(stream, u"ObjectType", STRUCTID_ParkingVertexDetails);
    WriteFields(stream, v, kVertexFields);
    WriteLongToStream(stream, u"Tangential", v->Tangential);
  }
  for (auto *r = static_cast<ParkingSpecialBayDetails *>(row->SpecialBays.Head); r; r = NextRecord(r)) {
    WriteLongToStream(stream, u"ObjectType", STRUCTID_ParkingSpecialBayDetails);
    WriteLongToStream(stream, u"BayTypeID", IDOf(r->BayType));
    WriteFields(stream, r, kSpecialBayFields);
  }
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b)) {
    WriteLongToStream(stream, u"ObjectType", STRUCTID_ParkingBayDetails);
    // A bay read without a vertex has none to name: 0, which no vertex carries.
    WriteLongToStream(stream, u"VertexNumber", b->Vertex ? b->Vertex->Number : 0);
    // The linked side's number is preferred, and the stored ID serves when there is no link. The
    // number has to be 0 or 1, as ReadBay fails on any other.
    WriteLongToStream(stream, u"SideDetailsID", b->Side ? b->Side->SideNumber : b->SideDetailsID);
    WriteLongToStream(stream, u"BayTypeID", IDOf(b->BayType));
    WriteFields(stream, b, kBayFields);
    for (const ParkingBayEnd &end : b->Ends) WriteFields(stream, &end, kBayEndFields);
  }
  for (auto *p = static_cast<ParkingPolygonDetails *>(row->Polygons.Head); p; p = NextRecord(p)) {
    WriteLongToStream(stream, u"ObjectType", STRUCTID_ParkingPolygonDetails);
    WriteFields(stream, p, kPolygonFields);
    for (auto *v = static_cast<ParkingPolygonVertex *>(p->Vertices.Head); v; v = NextRecord(v)) {
      WriteLongToStream(stream, u"ObjectType", STRUCTID_ParkingPolygonVertex);
      WritePointToStream(stream, u"Point", &v->Point);
    }
  }
  // The 0 tag closes the items, and the check longs follow as a last test that reader and writer
  // kept in step.
  WriteLongToStream(stream, u"ObjectType", 0);
  WriteCheckLongsToStream(stream, kParkingRowCheckLongs);
  return stream->Status;
}

// Reads a row in place of what it held. Sides, bays and ranges take in IDs during the read, and
// the pointers are dealt with at the end, once the whole row is there.
int32_t ReadParkingRowDetailsFromStream(ReadStreamDetails *stream, const char16_t *name, ParkingRowDetails *row) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!row) return Fail(stream);
  // Comes before the row is marked or emptied, so a version that is turned down leaves the row's
  // contents as they were.
  if (!Ok(CheckDataVersion(stream, &row->HostData))) return stream->Status;
  // Set for the length of the read and cleared near the end on success and failure alike. The
  // returns above come before it, so none of them leaves it set. A new early return below this
  // line would have to clear it.
  row->BeingRead = 1;
  ReleaseParkingRowData(row);
  const int64_t v = Version(stream);
  if (v >= kRowHeaderFrom) ReadHostInterfaceDataFromStream(stream, name, &row->HostData, STRUCTID_ParkingRowDetails);
  else ReadLegacyRowHeader(stream, name, &row->HostData);
  ConvertLegacyLineBreaks(stream, &row->HostData.Description);
  ConvertLegacyLineBreaks(stream, &row->HostData.Comment);
  ReadLongFromStream(stream, u"ParkingStandardID", &row->ParkingStandardID);
  if (v < kRowHeaderFrom) {
    int32_t driving = row->HostData.DrivingConvention;
    // Old rows have this value after the standard's ID and under the row's own name. Like the
    // layering convention it passes through a 32-bit local and is kept only if the read succeeded.
    if (Ok(ReadLongFromStream(stream, name, &driving))) row->HostData.DrivingConvention = uint16_t(driving);
  }
  ReadFields(stream, row, kRowFields, nullptr);
  for (int32_t i = 0; i < 2; ++i) {
    // The side number is not in the stream but follows from the position. The writer later uses it
    // to name a bay's side.
    row->Sides[i].SideNumber = i;
    ReadSide(stream, &row->Sides[i]);
  }
  // Lives outside the loop because a polygon and its vertices arrive as separate items. It is null
  // until the first polygon is read.
  ParkingPolygonDetails *polygon = nullptr;
  int32_t tag = 0;
  ReadLongFromStream(stream, u"ObjectType", &tag);
  while (Ok(stream->Status) && tag != 0) {
    ReadRowItem(stream, row, tag, &polygon);
    tag = 0;
    ReadLongFromStream(stream, u"ObjectType", &tag);
  }
  if (Ok(stream->Status)) ReadCheckLongsFromStream(stream, kParkingRowCheckLongs);
  // The pointers are validated only for a row that was read to the end and passed its check longs.
  // A broken row is logged and left without that step.
  if (!Ok(stream->Status)) LogCorrupt();
  else ValidateParkingRowPointers(row, 1);
  row->BeingRead = 0;
  return stream->Status;
}
