/*
** The roundabout design block of a junction standard (see DB_FileReadJunctionStandardFile.h): its
** sections written and read by walking the rows of the design-block table, the design vehicles, the
** slip lanes with their nested sections, and the upgrade rules that complete the values older data
** lack.
*/
#include "db/DB_FileReadJunctionStandardFile.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_FileReadJson.h"
#include "db/DB_FileReadJunctionStandards.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using recordstream::Fail;
using recordstream::Ok;
using recordstream::Version;

// ---- Sections -----------------------------------------------------------------------------------------------

constexpr int32_t kSlipLaneCode = 1536;
constexpr int32_t kSlipLaneEntryCode = 1537;
constexpr int32_t kSlipLaneExitCode = 1538;
constexpr int32_t kSlipLaneCurveCode = 1539;
constexpr int32_t kLegacyTrafficControlCode = 1528;
constexpr int32_t kLegacyVehicleListCode = 1531;
constexpr int32_t kVehicleListCode = 1551;
constexpr int32_t kSignageCode = 1711;
constexpr int32_t kLinageCode = 1811;
constexpr int32_t kFirstSectionCode = 1520;
constexpr int32_t kLastSectionCode = 1541;
constexpr int32_t kFastestLineCode = 1530;

// Data older than version 160019 have no slip-lane section to read. From 160019 a lane's own rows
// are read, and from 160022 its entry, curve and exit sections as well.
constexpr int64_t kSlipLaneFrom = 160019;
constexpr int64_t kSlipLanePartsFrom = 160022;
constexpr int32_t kLegacyTrafficControlElements = 5;

struct SectionKind {
  int32_t Code;
  const char16_t *Name;
  int32_t Elements;  // 0: one section; else a repeated section with "Index" 0 .. Elements - 1
};

// The order of these entries has no effect on the stored order, which comes from the design-field
// table through AllSections. Codes 1531, 1711 and 1811 have no entry because ReadSection sends
// them to their own readers before it looks here.
constexpr SectionKind kSections[] = {
    {1540, u"RoundaboutDesignStandard", 0},
    {1520, u"IslandDesignStandard", 0},
    {1521, u"ArmDesignStandard", 0},
    {1522, u"ArmLaneDesignStandard", 0},
    {1532, u"ArmSplitterIslandDesignStandard", 0},
    {1523, u"ArmIslandCurbDesignStandard", kStandardIslandCurbs},
    {1524, u"ArmCrossingDesignStandard", kStandardCrossings},
    {1525, u"ArmIslandCrossingDesignStandard", kStandardCrossings},
    {1526, u"ArmRumbleStripDesignStandard", kStandardStripes},
    {1527, u"ArmSpeedStripingDesignStandard", kStandardStripes},
    {1535, u"ArmLaneTurnArrowsDesignStandard", 0},
    {kSlipLaneCode, u"ArmSlipLaneDesignStandard", kStandardSlipLanes},
    {kSlipLaneEntryCode, u"ArmSlipLaneEntryDesignStandard", kStandardSlipLaneParts},
    {kSlipLaneCurveCode, u"ArmSlipLaneCurveDesignStandard", 0},
    {kSlipLaneExitCode, u"ArmSlipLaneExitDesignStandard", kStandardSlipLaneParts},
    {1541, u"ArmSlipLaneElevationsStandard", 0},
    {1529, u"VehiclePathsDesignStandard", 0},
    {kFastestLineCode, u"FastestLineDesignStandard", 0},
    {kVehicleListCode, u"DesignVehicleListDesignStandard", 0},
    {1534, u"SurfaceLevelsDesignStandard", 0},
    {1533, u"CrownLinesDesignStandard", 0},
    {kLegacyTrafficControlCode, u"ArmTrafficControlDesignStandard", kLegacyTrafficControlElements},
};

// Gives nullptr for a code without an entry, which ReadSection uses to refuse it. WriteSection and
// the slip-lane reader dereference the result unchecked, so a code that reaches them needs an
// entry in kSections.
const SectionKind *FindSection(int32_t code) {
  for (const SectionKind &s : kSections)
    if (s.Code == code) return &s;
  return nullptr;
}

// Sections of these codes are stored inside their slip lane's section 1536. The top-level writer
// skips them, and the top-level reader fails on them.
bool IsNested(int32_t code) {
  return code == kSlipLaneEntryCode || code == kSlipLaneExitCode || code == kSlipLaneCurveCode;
}

// The element a row belongs to: the slip lane of 1536, the part of 1537 and 1538, the "Index" of the
// other repeated sections; -1 for a single section (whose rows may still use Index for an array).
int32_t ElementOf(const RoundaboutDesignField &f) {
  // Slip-lane rows are grouped by SlipLane even though the section is a repeated one, so an Index
  // used for an array inside the lane does not split the lane into several sections.
  if (f.Section == kSlipLaneCode) return f.SlipLane;
  const SectionKind *kind = FindSection(f.Section);
  return kind && kind->Elements > 0 ? f.Index : -1;
}

// One stored section: the rows [First, End) of the table.
struct SectionRows {
  int32_t Code;
  int32_t SlipLane;  // -1 outside slip lanes
  int32_t Element;   // -1 for a single section
  // First is included and End is not, so a section of three rows that starts at row 5 has First 5
  // and End 8.
  int32_t First;
  int32_t End;
};

// Groups the table once, on first use, into runs of neighbouring rows with the same code, slip
// lane and element. The result keeps the table's order, which is also the order of writing. Rows
// of one section must stand together in the table: a split section would make two entries, and
// FindRows would return the first alone.
const std::vector<SectionRows> &AllSections() {
  static const std::vector<SectionRows> sections = [] {
    std::vector<SectionRows> out;
    int32_t count = 0;
    const RoundaboutDesignField *f = RoundaboutDesignFields(&count);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t element = ElementOf(f[i]);
      // A change in code, lane or element starts a new section. For two elements of 1526 with
      // three rows each, the runs are [n, n + 3) and [n + 3, n + 6).
      if (out.empty() || out.back().Code != f[i].Section || out.back().SlipLane != f[i].SlipLane ||
          out.back().Element != element)
        out.push_back(SectionRows{f[i].Section, f[i].SlipLane, element, i, i});
      out.back().End = i + 1;
    }
    return out;
  }();
  return sections;
}

// All three keys must match, with -1 where a section has no lane or no element. The readers
// dereference the result directly, so the table needs rows for each index below the Elements count
// of a repeated section.
const SectionRows *FindRows(int32_t code, int32_t slipLane, int32_t element) {
  for (const SectionRows &s : AllSections())
    if (s.Code == code && s.SlipLane == slipLane && s.Element == element) return &s;
  return nullptr;
}

// ---- Fields ---------------------------------------------------------------------------------------------------

constexpr std::u16string_view kLaneWidthKey = u"CirculatoryLaneWidth";
constexpr char16_t kLaneWidthArray[] = u"CirculatoryLaneWidths";

// A value whose older data (FromVersion up to the row's own version) hold a length in its place.
struct LegacyForm {
  std::u16string_view Key;
  const char16_t *LegacyKey;
  int64_t FromVersion;
};
// While data are older than the ratio's own row, ReadRows puts the stored length into the ratio's
// member. Upgrade rule 2.4 then divides it by the kerb offset for versions 160009 to 180134, so
// the two must be changed together.
constexpr LegacyForm kLegacyForms[] = {
    {u"EntryCurbTaperLengthRatio", u"EntryCurbTaperLength", 160009},
    {u"ExitCurbTaperLengthRatio", u"ExitCurbTaperLength", 160009},
};

// The section is tested as well as the key, so a row of another section with the same key would
// still be stored as a plain value.
bool InLaneWidthArray(const RoundaboutDesignField &f) { return f.Section == 1520 && f.Key == kLaneWidthKey; }

// Offset counts bytes from the start of the record, so base must be a whole JunctionStandard, not
// the section's own structure, and T must fit the row's Kind.
template <typename T>
T *Member(void *base, const RoundaboutDesignField &f) {
  return reinterpret_cast<T *>(static_cast<uint8_t *>(base) + f.Offset);
}
template <typename T>
const T *Member(const void *base, const RoundaboutDesignField &f) {
  return reinterpret_cast<const T *>(static_cast<const uint8_t *>(base) + f.Offset);
}

// Picks the stream call by the row's Kind. ReadValue must have the matching case for each kind, or
// the reader would take a different form from the one written.
void WriteValue(WriteStreamDetails *s, const RoundaboutDesignField &f, const void *base) {
  // Only the ranged kinds are aligned as a DesignStandardsValue.
  auto dv = [&] { return Member<DesignStandardsValue>(base, f); };
  switch (f.Kind) {
    case DFK_Length: WriteLengthDesignValueToStream(s, f.Key, dv()); break;
    case DFK_Angle: WriteAngleDesignValueToStream(s, f.Key, dv()); break;
    case DFK_Percent: WritePercentDesignValueToStream(s, f.Key, dv()); break;
    case DFK_Speed: WriteSpeedDesignValueToStream(s, f.Key, dv()); break;
    case DFK_Long: WriteLongDesignValueToStream(s, f.Key, dv()); break;
    case DFK_Int32: WriteLongToStream(s, f.Key, *Member<int32_t>(base, f)); break;
    case DFK_Byte: WriteCharToStream(s, f.Key, *Member<uint8_t>(base, f)); break;
    // The byte is stored as a long of 0 or 1, so a byte of 7 is written as 1 and comes back as 1.
    case DFK_Bool8: WriteLongToStream(s, f.Key, *Member<uint8_t>(base, f) != 0 ? 1 : 0); break;
    case DFK_Short: WriteShortToStream(s, f.Key, *Member<uint16_t>(base, f)); break;
    // Stores nothing but the default. On reading, the limits and ValueBits of the member therefore
    // keep whatever they held before.
    case DFK_DefaultOnly: WriteLongToStream(s, f.Key, dv()->DefaultValue); break;
  }
}

void ReadValue(ReadStreamDetails *s, const RoundaboutDesignField &f, void *base) {
  auto dv = [&] { return Member<DesignStandardsValue>(base, f); };
  switch (f.Kind) {
    case DFK_Length: ReadLengthDesignValueFromStream(s, f.Key, dv()); break;
    case DFK_Angle: ReadAngleDesignValueFromStream(s, f.Key, dv()); break;
    case DFK_Percent: ReadPercentDesignValueFromStream(s, f.Key, dv()); break;
    case DFK_Speed: ReadSpeedDesignValueFromStream(s, f.Key, dv()); break;
    case DFK_Long: ReadLongDesignValueFromStream(s, f.Key, dv()); break;
    case DFK_Int32: ReadLongFromStream(s, f.Key, Member<int32_t>(base, f)); break;
    case DFK_Byte: ReadCharFromStream(s, f.Key, Member<uint8_t>(base, f)); break;
    case DFK_Bool8: {
      // The stored form is four bytes and the member is one, so the value passes through a local.
      // Reading straight into the member would overwrite its neighbours, and a failed read leaves
      // the member as it was.
      int32_t value = 0;
      if (Ok(ReadLongFromStream(s, f.Key, &value))) *Member<uint8_t>(base, f) = value != 0 ? 1 : 0;
      break;
    }
    case DFK_Short: ReadShortFromStream(s, f.Key, Member<uint16_t>(base, f)); break;
    case DFK_DefaultOnly: ReadLongFromStream(s, f.Key, &dv()->DefaultValue); break;
  }
}

void WriteRows(WriteStreamDetails *s, const SectionRows &rows, const void *base) {
  int32_t count = 0;
  const RoundaboutDesignField *f = RoundaboutDesignFields(&count);
  // Binary values follow one another in row order, and ReadRows walks the same rows. Moving rows
  // within the table therefore changes the stored format.
  for (int32_t i = rows.First; i < rows.End; ++i) {
    if (InLaneWidthArray(f[i])) {
      // The array is opened and closed around each width, one element per row. No position is
      // passed here, while ReadRows asks for element f.Index, so the table has to list the lane
      // widths in Index order from 0.
      BeginWriteStreamArray(s, kLaneWidthArray, true);
      WriteValue(s, f[i], base);
      EndWriteStreamArray(s, kLaneWidthArray, true);
    } else {
      WriteValue(s, f[i], base);
    }
  }
}

// Reads the rows the data version carries, into base (the standard, or a scratch record laid out alike).
void ReadRows(ReadStreamDetails *s, const SectionRows &rows, void *base) {
  int32_t count = 0;
  const RoundaboutDesignField *f = RoundaboutDesignFields(&count);
  // Compared with each row's MinVersion to decide whether the data hold that row.
  const int64_t v = Version(s);
  for (int32_t i = rows.First; i < rows.End && Ok(s->Status); ++i) {
    // A row newer than the data is not in the stream, so reading it would take the next field's
    // value. Its member keeps its present value, which an upgrade rule may replace later, unless a
    // legacy form gives an older key to read instead.
    if (v < f[i].MinVersion) {
      for (const LegacyForm &legacy : kLegacyForms)
        if (legacy.Key == f[i].Key && v >= legacy.FromVersion)
          ReadLengthDesignValueFromStream(s, legacy.LegacyKey, Member<DesignStandardsValue>(base, f[i]));
      continue;
    }
    if (InLaneWidthArray(f[i])) {
      BeginReadStreamElement(s, kLaneWidthArray, f[i].Index);
      ReadValue(s, f[i], base);
      EndReadStreamElement(s, kLaneWidthArray, f[i].Index);
    } else {
      ReadValue(s, f[i], base);
    }
  }
}

// A zeroed record of the standard's layout that out-of-range elements are read into and dropped with.
struct Scratch {
  // A whole JunctionStandard is needed even to drop one element, because the row offsets count
  // from the start of that record.
  std::unique_ptr<JunctionStandard> Record = std::make_unique<JunctionStandard>();
};

// ---- Writing ---------------------------------------------------------------------------------------------------

void BeginSection(WriteStreamDetails *s, const SectionKind &kind, int32_t element) {
  if (!s->IsJson) WriteLongToStream(s, u"ObjectType", kind.Code);
  if (kind.Elements > 0) {
    BeginWriteStreamArray(s, kind.Name, true);
    WriteLongToStream(s, u"Index", element);
  } else {
    BeginWriteStreamGroup(s, kind.Name);
  }
}

void EndSection(WriteStreamDetails *s, const SectionKind &kind) {
  if (kind.Elements > 0) EndWriteStreamArray(s, kind.Name, true);
  else EndWriteStreamGroup(s, kind.Name);
}

// Writes a slip lane by calling itself for the lane's parts, so these lie inside the lane's own
// array element. The recursion ends there, because the nested codes are not 1536.
void WriteSection(WriteStreamDetails *s, const SectionRows &rows, const JunctionStandard *standard) {
  const SectionKind &kind = *FindSection(rows.Code);
  BeginSection(s, kind, rows.Element);
  WriteRows(s, rows, standard);
  if (rows.Code == kSlipLaneCode) {
    // Matching on SlipLane gives each lane its own parts. In binary data they carry no lane number
    // and are assigned to the lane that encloses them.
    for (const SectionRows &nested : AllSections())
      if (IsNested(nested.Code) && nested.SlipLane == rows.SlipLane) WriteSection(s, nested, standard);
    // The zero tag ends the loop in ReadSlipLaneParts. Without it the reader would take the next
    // top-level section for another part of this lane.
    if (!s->IsJson) WriteLongToStream(s, u"ObjectType", 0);
  }
  EndSection(s, kind);
}

void WriteDesignVehicles(WriteStreamDetails *s, const JunctionStandard *standard) {
  const SectionKind &kind = *FindSection(kVehicleListCode);
  BeginSection(s, kind, -1);
  const LinkedList &list = standard->DesignVehicles.Vehicles;
  // Counted from the list itself rather than taken from the stored VehicleCount, so the number
  // agrees with the vehicles the loop below walks.
  WriteLongToStream(s, u"VehicleCount", CountLListElements(&list));
  for (auto *v = static_cast<DesignStandard_DesignVehicle *>(list.Head); v && Ok(s->Status); v = NextRecord(v)) {
    BeginWriteStreamArray(s, u"DesignVehicles", true);
    WriteDesignVehicleToStream(s, u"DesignVehicle", v);
    EndWriteStreamArray(s, u"DesignVehicles", true);
  }
  EndSection(s, kind);
}

// ---- Reading ---------------------------------------------------------------------------------------------------

// A repeated section: "Index", then the element's rows (into a scratch record when out of range).
// Returns the element read into base, -1 when none was.
int32_t ReadRepeatedSection(ReadStreamDetails *s, const SectionKind &kind, int32_t slipLane, void *base) {
  // Starts out of range, so an index that was not read cannot pass for element 0.
  int32_t index = -1;
  ReadLongFromStream(s, u"Index", &index);
  if (!Ok(s->Status)) return -1;
  if (index >= 0 && index < kind.Elements) {
    ReadRows(s, *FindRows(kind.Code, slipLane, index), base);
    return index;
  }
  // The fields of an element beyond the range must still be consumed, or the next tag would be
  // read from the middle of them. The rows of element 0 serve as the pattern. Index 9 of a section
  // with 4 elements is read this way and gives -1, so ReadSection applies no upgrade rule for it.
  Scratch scratch;
  ReadRows(s, *FindRows(kind.Code, slipLane < 0 ? -1 : 0, 0), scratch.Record.get());
  return -1;
}

void ReadDesignVehicles(ReadStreamDetails *s, JunctionStandard *standard) {
  int32_t count = 0;
  ReadLongFromStream(s, u"VehicleCount", &count);
  if (!Ok(s->Status)) return;
  // The count comes from the data, so it is checked before the loop; a refused count fails the
  // stream and adds no vehicle.
  if (!StreamCountFits(s, count)) {
    Fail(s);
    return;
  }
  DesignStandard_DesignVehicleList &list = standard->DesignVehicles;
  for (int32_t i = 0; i < count && Ok(s->Status); ++i) {
    BeginReadStreamElement(s, u"DesignVehicles", i);
    // The vehicle is read into a local first, so one that breaks off halfway does not reach the
    // list.
    DesignStandard_DesignVehicle scratch{};
    ReadDesignVehicleFromStream(s, u"DesignVehicle", &scratch);
    if (Ok(s->Status)) {
      auto *vehicle = static_cast<DesignStandard_DesignVehicle *>(
          ALLOCATE_RECORD(STRUCTID_DesignStandard_DesignVehicle, int32_t(sizeof(DesignStandard_DesignVehicle))));
      if (vehicle) {
        // The assignment below copies the scratch's empty header too. The allocated record's own
        // header is saved here and put back, because it identifies the record.
        const StructHeader header = vehicle->Header;
        *vehicle = scratch;
        vehicle->Header = header;
        scratch.Name = nullptr;  // now the vehicle's
        AddToLList(vehicle, &list.Vehicles);
      }
    }
    // After a successful hand-over the pointer is already null. If the read or the allocation
    // failed, the name still belongs to the scratch vehicle and is dropped here.
    DropsChar(&scratch.Name);
    EndReadStreamElement(s, u"DesignVehicles", i);
  }
  // Recounted from the list, as the number of vehicles in it can differ from the count in the
  // stream.
  list.VehicleCount = CountLListElements(&list.Vehicles);
}

// Nothing is kept from this section. For an Index of 0 to 4 the length is read into a local value,
// which moves the stream past it.
void ReadLegacyTrafficControl(ReadStreamDetails *s) {
  int32_t index = -1;
  ReadLongFromStream(s, u"Index", &index);
  if (!Ok(s->Status) || index < 0 || index >= kLegacyTrafficControlElements) return;
  DesignStandardsValue dropped{};
  ReadLengthDesignValueFromStream(s, u"Offset", &dropped);
}

// The nested sections of a slip lane into base, whose lane slipLane they fill.
void ReadSlipLaneParts(ReadStreamDetails *s, int32_t slipLane, void *base) {
  // The "Index" of an entry or exit part selects the part within the lane, while the lane itself
  // comes from the caller. The curve occurs once per lane and is looked up with element -1.
  auto readPart = [&](int32_t code) {
    const SectionKind &kind = *FindSection(code);
    if (kind.Elements > 0) ReadRepeatedSection(s, kind, slipLane, base);
    else ReadRows(s, *FindRows(code, slipLane, -1), base);
    ApplyRoundaboutUpgradeRules(static_cast<JunctionStandard *>(base), Version(s), code, -1);
  };
  // JSON has no tags to follow, so the three sections are asked for by code; binary data are read
  // in the order in which their tags appear.
  if (s->IsJson) {
    static const int32_t kNested[] = {kSlipLaneEntryCode, kSlipLaneCurveCode, kSlipLaneExitCode};
    ReadStreamSections(s, kNested, int32_t(std::size(kNested)), readPart);
    return;
  }
  int32_t code = 0;
  ReadLongFromStream(s, u"ObjectType", &code);
  while (Ok(s->Status) && code != 0) {
    if (code == kSlipLaneEntryCode || code == kSlipLaneExitCode || code == kSlipLaneCurveCode) readPart(code);
    // Cleared before each read, so a tag that could not be read does not leave the previous part's
    // code in place.
    code = 0;
    ReadLongFromStream(s, u"ObjectType", &code);
  }
}

// One top-level section of code (its tag read, or its JSON element entered).
void ReadSection(ReadStreamDetails *s, int32_t code, JunctionStandard *standard) {
  // The order of these tests matters. Codes 1811, 1711 and 1551 lie above the ordinary range of
  // 1520 to 1541, so each has its own branch before the range test that would refuse it. A code
  // such as 1600 passes the first tests and fails at that last one.
  if (code > kLinageCode) {
    Fail(s);
  } else if (code == kLinageCode) {
    ReadLinageStandardListFromStream(s, standard);
  } else if (code < kFirstSectionCode || code > kSignageCode) {
    Fail(s);
  } else if (code == kSignageCode) {
    ReadSignageStandardListFromStream(s, standard);
  } else if (code == kLegacyTrafficControlCode) {
    ReadLegacyTrafficControl(s);
  } else if (code == kLegacyVehicleListCode || code == kVehicleListCode) {
    // The older code 1531 and the present 1551 share one reader; writing uses 1551.
    ReadDesignVehicles(s, standard);
  } else if (code == kSlipLaneCode) {
    ReadSlipLaneDesignStandardFromStream(s, standard);
  } else if (code > kLastSectionCode || IsNested(code) || !FindSection(code)) {
    Fail(s);  // an unknown code, or a slip lane's part outside its slip lane
  } else {
    const SectionKind &kind = *FindSection(code);
    if (kind.Elements > 0) {
      const int32_t index = ReadRepeatedSection(s, kind, -1, standard);
      // Only an element that went into the standard is upgraded. The index is passed on because
      // the stripe rules work on that single element.
      if (index >= 0 && Ok(s->Status)) ApplyRoundaboutUpgradeRules(standard, Version(s), code, index);
    } else {
      // Single sections are filed under lane -1 and element -1, even where their rows use Index
      // for an array.
      ReadRows(s, *FindRows(code, -1, -1), standard);
      if (Ok(s->Status)) ApplyRoundaboutUpgradeRules(standard, Version(s), code, -1);
    }
  }
}

}  // namespace

// Writes the sections in the table's order, then signage and linage. A stream that has already
// failed is left alone, and a standard that is null or not a roundabout fails the stream before
// the group is opened.
int32_t WriteRoundaboutDesignStandardToStream(WriteStreamDetails *stream, const char16_t *name,
                                              JunctionStandard *standard) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!standard || RecordHeader(standard)->StructID != STRUCTID_JunctionStandard_Roundabout) return Fail(stream);
  BeginWriteStreamGroup(stream, name);
  for (const SectionRows &rows : AllSections()) {
    // WriteSection has already put these inside their slip lane, so writing them here would store
    // them twice, and the reader refuses them at top level.
    if (IsNested(rows.Code)) continue;
    WriteSection(stream, rows, standard);
    // The vehicles come from a linked list rather than from table rows, so their place in the
    // order is fixed here, straight after section 1530.
    if (rows.Code == kFastestLineCode) WriteDesignVehicles(stream, standard);
  }
  WriteSignageStandardListToStream(stream, u"JunctionSignageStandard", &standard->Signage);
  WriteLinageStandardListToStream(stream, u"JunctionLinageStandard", &standard->Linage);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Reads one slip lane after its tag. The lane number comes from "Index", and the lane's rows come
// before its nested parts.
int32_t ReadSlipLaneDesignStandardFromStream(ReadStreamDetails *stream, JunctionStandard *standard) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!standard) return Fail(stream);
  const int64_t v = Version(stream);
  if (v < kSlipLaneFrom) return stream->Status;
  int32_t index = -1;
  ReadLongFromStream(stream, u"Index", &index);
  if (!Ok(stream->Status)) return stream->Status;
  // A lane number out of range sends the whole lane, parts included, into a scratch record as lane
  // 0. The stream moves on correctly and no lane of the standard changes.
  const bool kept = index >= 0 && index < kStandardSlipLanes;
  std::unique_ptr<Scratch> scratch = kept ? nullptr : std::make_unique<Scratch>();
  void *base = kept ? static_cast<void *>(standard) : scratch->Record.get();
  const int32_t lane = kept ? index : 0;
  ReadRows(stream, *FindRows(kSlipLaneCode, lane, lane), base);
  // For versions 160019 to 160021 the lane ends after its own rows. Looking for parts there would
  // take the next top-level tag as a nested one.
  if (v >= kSlipLanePartsFrom) ReadSlipLaneParts(stream, lane, base);
  return stream->Status;
}

// Fills an existing roundabout standard section by section, applying each section's upgrade rules
// as soon as it is read. The rules that need several sections wait until the whole block is in.
int32_t ReadRoundaboutDesignStandardFromStream(ReadStreamDetails *stream, const char16_t *name,
                                               JunctionStandard *standard) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!standard || RecordHeader(standard)->StructID != STRUCTID_JunctionStandard_Roundabout) return Fail(stream);
  BeginReadStreamGroup(stream, name);
  if (stream->IsJson) {
    // The island section 1520 has to come before the arm section 1521, because rule 2.3 copies the
    // island's kerb offset into the arm as soon as the arm is read.
    static const int32_t kOrder[] = {1540, 1520, 1521, 1522, 1532, 1523, 1524, 1525, 1526, 1527, 1528,
                                     1535, 1529, 1530, 1531, 1551, 1534, 1533, 1711, 1811, 1536, 1541};
    ReadStreamSections(stream, kOrder, int32_t(std::size(kOrder)),
                       [&](int32_t code) { ReadSection(stream, code, standard); });
  } else {
    // Binary sections are taken in stored order until a tag of 0 or a failure.
    int32_t code = 0;
    ReadLongFromStream(stream, u"ObjectType", &code);
    while (Ok(stream->Status) && code != 0) {
      ReadSection(stream, code, standard);
      code = 0;
      if (Ok(stream->Status)) ReadLongFromStream(stream, u"ObjectType", &code);
    }
  }
  EndReadStreamGroup(stream, name);
  // Rules 5 to 7 combine the island, splitter island, surface levels and slip lanes, so they run
  // after all of these are read, and not at all for a failed stream.
  if (Ok(stream->Status)) ApplyRoundaboutUpgradeRules(standard, Version(stream), kUpgradeAfterBlock, -1);
  return stream->Status;
}

// ---- Upgrade rules ---------------------------------------------------------------------------------------------

namespace {

using DSV = DesignStandardsValue;

// Used as FromVersion, 0 lets in data of any age. Used as BeforeVersion, the largest 64-bit value
// below sets no upper end, so such a rule also runs for current data.
constexpr int64_t kAlways = 0;
constexpr int64_t kNever = INT64_MAX;
constexpr int32_t kMostLanes = kStandardCirculatoryLanes;
constexpr int32_t kLaneFitTolerance = 1000;  // micrometres
// Ratios are held in thousandths, so 10000 means a taper ten times as long as its offset.
constexpr int32_t kDefaultTaperRatio = 10000;
// Lengths here are micrometres as well: 5000000 is 5 m, and the deceleration length of 80000000
// below is 80 m.
constexpr int32_t kOldCurbTaperOffset = 5000000;
constexpr int32_t kDeviationPointOffset = 500000;
constexpr uint32_t kSlipLanesDefaultedOption = 0x40000000;
constexpr int32_t kSlipIslandRadius = 500000;
constexpr int32_t kSlipIslandWidth = 1000000;
constexpr int32_t kSlipMaxIslandWidth = 2500000;
constexpr int32_t kDecelerationLength = 80000000;
constexpr int32_t kAccelerationLength = 70000000;
constexpr int32_t kGapLength = 50000000;
constexpr int32_t kBlendDistance = 500000;
constexpr int32_t kSlipTransitionDistance = 10000000;
constexpr double kThousandths = 1000.0;

RoundaboutDesignStandard &R(JunctionStandard *s) { return s->Roundabout; }

// Replaces all of ValueBits, so flags set earlier are cleared, while MinValue and MaxValue keep
// their old contents.
void SetDefault(DSV &v, int32_t value) {
  v.DefaultValue = value;
  v.ValueBits = DSV_Default;
}

// Sums are formed in 64 bits and limited here, so a sum of 3000000000 becomes 2147483647 instead
// of wrapping to a negative length.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// This is the stored number as it stands, which may be zero, negative or above the array size.
// Code that indexes the lane widths has to limit it first, as the two helpers below do.
int32_t Lanes(JunctionStandard *s) { return R(s).Island.CirculatoryLanes.DefaultValue; }
// Adds the widths of the first lanes, limited to the array. A count of zero or less gives 0.
int64_t LaneWidthSum(JunctionStandard *s, int32_t lanes) {
  int64_t sum = 0;
  for (int32_t i = 0; i < std::clamp(lanes, 0, kMostLanes); ++i) sum += R(s).Island.CirculatoryLaneWidth[i].DefaultValue;
  return sum;
}
int32_t LaneWidth(JunctionStandard *s, int32_t lane) {
  // An index outside the array gives the nearest lane, so index -1 returns the width of lane 0.
  return R(s).Island.CirculatoryLaneWidth[std::clamp(lane, 0, kMostLanes - 1)].DefaultValue;
}

// 1.1: lane widths of old data that do not fill the inscribed diameter are widened (or narrowed) evenly.
void FitLaneWidths(JunctionStandard *s, int32_t) {
  RoundaboutIslandDesign &island = R(s).Island;
  const int32_t lanes = Lanes(s);
  // Without a stored diameter or a lane there is nothing to fit to, and the division below needs
  // at least one lane.
  if (island.InscribedDiameter.DefaultValue < 1 || lanes < 1) return;
  const int32_t n = std::min(lanes, kMostLanes);
  // A diameter crosses the apron and each lane twice. With a centre island of 20 m, an apron of 2
  // m and two lanes of 3.5 m this gives 20 + 4 + 14 = 38 m. For an inscribed diameter of 40 m the
  // difference is 2 m, so each lane gains 2 / (2 * 2) = 0.5 m and becomes 4 m wide.
  const int64_t fitted = int64_t(island.CentreIslandDiameter.DefaultValue) + 2 * int64_t(island.ApronWidth.DefaultValue) +
                         2 * LaneWidthSum(s, n);
  const int64_t difference = int64_t(island.InscribedDiameter.DefaultValue) - fitted;
  // A difference of up to 1 mm counts as rounding and leaves the widths as stored.
  if (fitted <= 0 || std::llabs(difference) <= kLaneFitTolerance) return;
  const int64_t d = difference / (2 * int64_t(lanes));
  for (int32_t i = 0; i < n; ++i)
    island.CirculatoryLaneWidth[i].DefaultValue = Clamp32(island.CirculatoryLaneWidth[i].DefaultValue + d);
}

// 1.2: the derived diameters and widths, for every version.
void DeriveIslandSizes(JunctionStandard *s, int32_t) {
  RoundaboutIslandDesign &island = R(s).Island;
  island.ApronDiameter.DefaultValue =
      Clamp32(int64_t(island.CentreIslandDiameter.DefaultValue) + 2 * int64_t(island.ApronWidth.DefaultValue));
  island.CirculatoryWidth.DefaultValue = Clamp32(LaneWidthSum(s, Lanes(s)));
  // Uses the apron diameter and circulatory width set just above, so the order matters. An apron
  // diameter of 24 m, an inside offset of 0.5 m, a kerb offset of 0.5 m and lanes of 8 m in total
  // give 24 + 1 + 17 = 42 m.
  island.InscribedDiameter.DefaultValue =
      Clamp32(int64_t(island.ApronDiameter.DefaultValue) + 2 * int64_t(island.InsideLaneOffset.DefaultValue) +
              2 * (int64_t(island.CurbOffset.DefaultValue) + island.CirculatoryWidth.DefaultValue));
  // The default flag is added here and the other flags stay, unlike in SetDefault.
  for (DSV *v : {&island.ApronDiameter, &island.CirculatoryWidth, &island.InscribedDiameter}) v->ValueBits |= DSV_Default;
}

// 2.1
void CopyApproachLaneWidth(JunctionStandard *s, int32_t) { R(s).Arm.RoadExitLaneWidth = R(s).Arm.RoadApproachLaneWidth; }

// 2.2
void DefaultDeviationPoint(JunctionStandard *s, int32_t) { SetDefault(R(s).Arm.DeviationPointOffset, kDeviationPointOffset); }

// 2.3
void DefaultCurbTapers(JunctionStandard *s, int32_t) {
  RoundaboutArmDesign &arm = R(s).Arm;
  // Copies the whole value with its limits and flags. The island section must already have been
  // read.
  arm.EntryCurbOffset = arm.ExitCurbOffset = R(s).Island.CurbOffset;
  SetDefault(arm.EntryCurbTaperOffset, kOldCurbTaperOffset);
  SetDefault(arm.ExitCurbTaperOffset, kOldCurbTaperOffset);
  SetDefault(arm.EntryCurbTaperLengthRatio, kDefaultTaperRatio);
  SetDefault(arm.ExitCurbTaperLengthRatio, kDefaultTaperRatio);
}

// A taper length over its kerb offset, in thousandths; 0 without an offset.
int32_t TaperRatio(int32_t length, int32_t offset) {
  // A length of 5000000 over an offset of 500000 gives 10000, that is ten to one. The product is
  // formed in 64 bits because it would overflow 32.
  return offset > 0 ? Clamp32(int64_t(length) * int64_t(kThousandths) / offset) : 0;
}
// On entry ratio still holds a length. Dividing each limit by its own offset can reverse their
// order: 2 m over 0.5 m gives 4000 and 3 m over 1 m gives 3000, so the smaller result becomes the
// minimum.
void ConvertTaper(DSV &ratio, const DSV &offset) {
  const int32_t lo = TaperRatio(ratio.MinValue, offset.MinValue);
  const int32_t hi = TaperRatio(ratio.MaxValue, offset.MaxValue);
  ratio.MinValue = std::min(lo, hi);
  ratio.MaxValue = std::max(lo, hi);
  // Without a default offset the default ratio is ten to one, whereas a limit without an offset
  // becomes 0.
  ratio.DefaultValue = offset.DefaultValue > 0 ? TaperRatio(ratio.DefaultValue, offset.DefaultValue) : kDefaultTaperRatio;
}

// 2.4: taper lengths become ratios.
void ConvertCurbTapers(JunctionStandard *s, int32_t) {
  // This works in place and may run just once per read, since a second pass would divide a ratio
  // as though it were a length. Its versions start where those of rule 2.3 end, so the ratios set
  // there are not converted either.
  RoundaboutArmDesign &arm = R(s).Arm;
  ConvertTaper(arm.EntryCurbTaperLengthRatio, arm.EntryCurbOffset);
  ConvertTaper(arm.ExitCurbTaperLengthRatio, arm.ExitCurbOffset);
}

// 3
void DeriveStripeLength(JunctionStandard *s, int32_t element, RoundaboutStripesDesign *stripes) {
  if (element < 0 || element >= kStandardStripes) return;
  RoundaboutStripesDesign &e = stripes[element];
  // An outer offset of 12 m and an inner one of 10 m give a length of 2 m. Limits and flags are
  // not touched.
  e.Length.DefaultValue = Clamp32(int64_t(e.OuterOffset.DefaultValue) - e.InnerOffset.DefaultValue);
  (void)s;
}
void DeriveRumbleStripLength(JunctionStandard *s, int32_t element) { DeriveStripeLength(s, element, R(s).RumbleStrip); }
void DeriveSpeedStripingLength(JunctionStandard *s, int32_t element) { DeriveStripeLength(s, element, R(s).SpeedStriping); }

// 4
void MarkFastestLineDefault(JunctionStandard *s, int32_t) { R(s).FastestLine.NinthValue.ValueBits = DSV_Default; }

// 5: slip lanes that old data do not store, made from the circulatory lanes and fixed defaults.
void DefaultSlipLanes(JunctionStandard *s, int32_t) {
  const RoundaboutIslandDesign &island = R(s).Island;
  const int32_t lanes = Lanes(s);
  for (int32_t index = 0; index < kStandardSlipLanes; ++index) {
    RoundaboutSlipLaneDesign &lane = R(s).SlipLane[index];
    lane.EntryNewLaneNumber = lane.ExitNewLaneNumber = 1;
    // The lane with the highest index gives the inner width and the one before it the outer width:
    // with three lanes these are indexes 2 and 1. With a single lane the second index is -1, which
    // LaneWidth limits to 0, so both widths are the same.
    SetDefault(lane.InnerLaneWidth, LaneWidth(s, lanes - 1));
    SetDefault(lane.OuterLaneWidth, LaneWidth(s, lanes - 2));
    lane.RoadWidth = lane.InnerLaneWidth;
    // The second slip lane gets a road of two lanes, so widths of 4 m and 4.5 m make 8.5 m; the
    // other lanes keep the inner width alone.
    if (index == 1) lane.RoadWidth.DefaultValue = Clamp32(int64_t(lane.RoadWidth.DefaultValue) + lane.OuterLaneWidth.DefaultValue);
    RoundaboutSlipLaneCurveDesign &curve = lane.Curve;
    const int64_t across = int64_t(island.CentreIslandDiameter.DefaultValue) + island.CurbOffset.DefaultValue +
                           island.InsideLaneOffset.DefaultValue + island.ApronWidth.DefaultValue + LaneWidthSum(s, lanes);
    SetDefault(curve.EntryRadius, Clamp32(across / 2));
    curve.MiddleRadius = curve.ExitRadius = curve.EntryRadius;
    // Records in the standard itself that its slip lanes were filled in by this rule.
    s->Options |= kSlipLanesDefaultedOption;
    curve.InnerCurbOffset = curve.OuterCurbOffset = island.CurbOffset;
    SetDefault(curve.EntryIslandRadius, kSlipIslandRadius);
    curve.ExitIslandRadius = curve.EntryIslandRadius;
    SetDefault(curve.EntryIslandWidth, kSlipIslandWidth);
    curve.ExitIslandWidth = curve.EntryIslandWidth;
    SetDefault(curve.MaxIslandWidth, kSlipMaxIslandWidth);
    curve.hasSlipLaneIsland = 1;
    for (int32_t part = 0; part < kStandardSlipLaneParts; ++part) {
      for (RoundaboutSlipLanePartDesign *p : {&lane.Entry[part], &lane.Exit[part]}) {
        // Entry and exit parts share this loop and differ in this one value: 80 m for an entry and
        // 70 m for an exit.
        SetDefault(p->RegionLength, p == &lane.Entry[part] ? kDecelerationLength : kAccelerationLength);
        SetDefault(p->OuterFlareLengthRatio, kDefaultTaperRatio);
        SetDefault(p->GapLength, kGapLength);
        SetDefault(p->DistanceToBlendPoint, kBlendDistance);
        SetDefault(p->InnerTaperLengthRatio, kDefaultTaperRatio);
      }
    }
  }
}

// 6: slip-lane elevations that old data do not store, from the surface levels.
void DefaultSlipLaneElevations(JunctionStandard *s, int32_t) {
  RoundaboutSlipLaneElevationsDesign &e = R(s).SlipLaneElevations;
  const RoundaboutSurfaceLevelsDesign &levels = R(s).SurfaceLevels;
  // Takes the default alone, so the limits of the surface level are not carried over.
  SetDefault(e.EntryRegionCrossfall, levels.CrownToEntrySideCrossfall.DefaultValue);
  e.EntryCurveCrossfall = e.EntryRegionCrossfall;
  SetDefault(e.ExitRegionCrossfall, levels.CrownToExitSideCrossfall.DefaultValue);
  e.ExitCurveCrossfall = e.ExitRegionCrossfall;
  SetDefault(e.MiddleCurveCrossfall, levels.CrownToICDCrossfall.DefaultValue);
  SetDefault(e.EntryTranstionDistance, kSlipTransitionDistance);
  // The chain ends with all five values at 10 m, flags included; the adjustment offset is then
  // turned to -10 m on its own.
  e.EntryCurveTranstionDistance = e.ExitTranstionDistance = e.ExitCurveTranstionDistance =
      e.EntryElevationAdjustmentOffset = e.EntryTranstionDistance;
  e.EntryElevationAdjustmentOffset.DefaultValue = -e.EntryElevationAdjustmentOffset.DefaultValue;
  // Has to follow the change of sign, so that the exit offset is -10 m as well.
  e.ExitElevationAdjustmentOffset = e.EntryElevationAdjustmentOffset;
  SetDefault(e.MiddleElevationAdjustment, 0);
  e.EntryElevationAdjustment = e.ExitElevationAdjustment = e.MiddleElevationAdjustment;
}

// 7: the distance from the roundel of each slip-lane part, which old data do not store.
void DeriveDistanceFromRoundel(JunctionStandard *s, int32_t) {
  const int64_t islandCurb = R(s).Island.CurbOffset.DefaultValue;
  const int64_t splitterLength = R(s).SplitterIsland.Length.DefaultValue;
  for (RoundaboutSlipLaneDesign &lane : R(s).SlipLane) {
    // With a road of 4 m, an island of 1 m and two kerb offsets of 0.5 m the width is 6 m.
    const int64_t width = int64_t(lane.RoadWidth.DefaultValue) + lane.Curve.EntryIslandWidth.DefaultValue + islandCurb +
                          lane.Curve.InnerCurbOffset.DefaultValue;
    for (int32_t part = 0; part < kStandardSlipLaneParts; ++part) {
      for (RoundaboutSlipLanePartDesign *p : {&lane.Entry[part], &lane.Exit[part]}) {
        // The flare is the ratio times that width: 10000 * 6 m / 1000 = 60 m. With a region of 80
        // m, a gap of 50 m and a blend distance of 0.5 m this makes 190.5 m, and a splitter island
        // of 20 m brings the stored distance to 210.5 m.
        const double along = double(p->RegionLength.DefaultValue) + p->GapLength.DefaultValue +
                             p->DistanceToBlendPoint.DefaultValue +
                             double(p->OuterFlareLengthRatio.DefaultValue) * double(width) / kThousandths;
        p->DistanceFromRoundel.ValueBits = DSV_Default;
        // The double is limited before the cast, because converting a value outside the integer's
        // range is undefined.
        p->DistanceFromRoundel.DefaultValue =
            Clamp32(int64_t(std::clamp(along, double(INT32_MIN), double(INT32_MAX))) + splitterLength);
      }
    }
  }
}

// Rules of one section run in this order. Rule 1.1 must precede 1.2, which overwrites the
// inscribed diameter that 1.1 fits the lanes to, and rule 5 must precede 7, which adds up the
// slip-lane values it sets. For version 160010 the arm section gets rules 2.2 and 2.4, and the end
// of the block gets 5, 6 and 7.
constexpr RoundaboutUpgradeRule kRules[] = {
    {"1.1", kAlways, 160014, 1520, FitLaneWidths},
    {"1.2", kAlways, kNever, 1520, DeriveIslandSizes},
    {"2.1", kAlways, 89501, 1521, CopyApproachLaneWidth},
    {"2.2", kAlways, 160024, 1521, DefaultDeviationPoint},
    {"2.3", kAlways, 160009, 1521, DefaultCurbTapers},
    {"2.4", 160009, 180135, 1521, ConvertCurbTapers},
    {"3", kAlways, 160007, 1526, DeriveRumbleStripLength},
    {"3", kAlways, 160007, 1527, DeriveSpeedStripingLength},
    {"4", kAlways, kNever, kFastestLineCode, MarkFastestLineDefault},
    {"5", kAlways, 160028, kUpgradeAfterBlock, DefaultSlipLanes},
    {"6", kAlways, 180136, kUpgradeAfterBlock, DefaultSlipLaneElevations},
    {"7", kAlways, 180143, kUpgradeAfterBlock, DeriveDistanceFromRoundel},
};

}  // namespace

// Hands out the static table itself, in the order of application; count may be null.
const RoundaboutUpgradeRule *RoundaboutUpgradeRules(int32_t *count) {
  if (count) *count = int32_t(std::size(kRules));
  return kRules;
}

// Returns how many rules ran, which is 0 for a null or non-roundabout standard. Calling it again
// on the same data is not harmless, because rule 2.4 converts in place.
int32_t ApplyRoundaboutUpgradeRules(JunctionStandard *standard, int64_t dataVersion, int32_t section, int32_t element) {
  if (!standard || RecordHeader(standard)->StructID != STRUCTID_JunctionStandard_Roundabout) return 0;
  // The sign of a version is ignored, so -160010 selects the same rules as 160010.
  const int64_t v = dataVersion < 0 ? -dataVersion : dataVersion;
  int32_t applied = 0;
  for (const RoundaboutUpgradeRule &rule : kRules) {
    // FromVersion is included and BeforeVersion is not, so version 160009 is past rule 2.3 and is
    // the first for rule 2.4.
    if (rule.Section != section || v < rule.FromVersion || v >= rule.BeforeVersion) continue;
    // The stripe rules use element and return without a change when it is out of range; the other
    // rules ignore it.
    rule.Apply(standard, element);
    ++applied;
  }
  return applied;
}
