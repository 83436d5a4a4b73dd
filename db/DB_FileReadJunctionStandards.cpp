/*
** The stored pieces of a junction design standard (see DB_FileReadJunctionStandards.h). Each writer and
** its reader list the same fields in the same order; the readers test the status once per record, since
** every field call returns at once on a failed stream.
*/
#include "db/DB_FileReadJunctionStandards.h"

#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_FileReadJson.h"
#include "db/DB_FileReadJunctions.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

using recordstream::Fail;
using recordstream::Ok;
using recordstream::Version;

// The common log entry for data that contradicts itself. It only logs, so the stream stays usable
// until Corrupt fails it as well.
void LogCorrupt() { EventLog(__FILE__, __LINE__, u"Data is corrupt", nullptr, nullptr, nullptr); }
// Logs and fails the stream in one step, for data whose own values don't hold together, such as a
// wrong struct id or a negative count. Where nothing in the data is contradictory, for example a
// null argument or a record that could not be made, the code mostly calls Fail alone and logs
// nothing here.
int32_t Corrupt(ReadStreamDetails *s) {
  LogCorrupt();
  return Fail(s);
}

// Version rules (absolute data version).
constexpr int64_t kVehicleTypeIDFrom = 92500;
// From this version a table column stores its UnitID directly. Below it, the same place in the
// record holds an OldUINameResourceID that has to be translated, so version 150049 takes the
// lookup and 150050 does not.
constexpr int64_t kColumnUnitIDFrom = 150050;
// From this version a road-marking row holds SolutionMode, SolutionCtrl, SolutionID, InfoName and
// Filter. The limit is used twice, when a row is read and when slip-lane rows are derived from it,
// and both uses have to agree on which fields were filled.
constexpr int64_t kLinageSolutionFrom = 103001;
// Blocks older than this get their slip-lane rows derived after reading. At 180140 and above the
// stored rows are taken as they are, since deriving them again would add duplicates.
constexpr int64_t kSlipLaneLinageFrom = 180140;

// The struct ids below are written into the data and compared or skipped on reading, so their
// values are part of the stored form.
constexpr int32_t kTableStructID = STRUCTID_TableData;
constexpr int32_t kEquationStructID = STRUCTID_EquationData;
constexpr int32_t kLinageRowTag = STRUCTID_DesignStandard_Linage;
constexpr int32_t kLinageBlockTag = STRUCTID_DesignStandard_JunctionLinage;
constexpr int32_t kSignageBlockTag = STRUCTID_DesignStandard_JunctionSignage;
// A sign-location standard is tagged with the sign standard's struct id, as the stored form has it.
constexpr int32_t kSignageTag = STRUCTID_DesignStandard_Signage;
// Tested in a sign's Flags after the sign has been read whole; a sign with this bit set is dropped
// instead of joining its location.
constexpr uint32_t kSignNotKeptBit = 0x100000;
// The interpolation choices taken together as a mask. A table read with none of them set is given
// TABLEOPT_Linear, so a table that has been read always has one.
constexpr uint32_t kTableInterpolationBits = TABLEOPT_Linear | TABLEOPT_Logarithmic | TABLEOPT_NoInterpolation;

// A tag that only the binary form holds.
void WriteBinaryTag(WriteStreamDetails *s, int32_t tag) {
  if (!s->IsJson) WriteLongToStream(s, u"ObjectType", tag);
}
// Moves past the tag that WriteBinaryTag put ahead of a record. The value is neither kept nor
// compared; the call is there so that the next field is read from the right place. JSON holds no
// such tag, so nothing is read there.
void ReadBinaryTag(ReadStreamDetails *s, const char16_t *key) {
  if (!s->IsJson) ReadLongFromStream(s, key, nullptr);
}

// Keeps HighestSubRecordID at or above the IDs passed in. It only ever raises the value, so
// records can arrive in any order: IDs 7, 3, 9 leave it at 9. A null standard is accepted because
// the list readers can run without one.
void RaiseHighestID(JunctionStandard *standard, uint32_t id) {
  if (standard && id > standard->HighestSubRecordID) standard->HighestSubRecordID = id;
}

// A count read from the data that bounds a loop of items: a negative one is corrupt, one the data cannot
// hold fails the stream (JSON; the binary form ends at the end of its data). 0 on failure.
int32_t ReadListCount(ReadStreamDetails *s, const char16_t *key) {
  // Starts at 0 and each failure returns 0, so a caller's loop simply does not run and the caller
  // can go on to close its group without a test of its own.
  int32_t count = 0;
  if (!Ok(ReadLongFromStream(s, key, &count))) return 0;
  if (count < 0) {
    Corrupt(s);
    return 0;
  }
  if (!StreamCountFits(s, count)) {
    Fail(s);
    return 0;
  }
  return count;
}

// A stored list is its count followed by one array element per record.
template <typename T>
void WriteRecordArray(WriteStreamDetails *s, const char16_t *countKey, const LinkedList *list, const char16_t *arrayKey,
                      const char16_t *elementKey,
                      int32_t (*writeOne)(WriteStreamDetails *, const char16_t *, const T *)) {
  // The count comes first because the reader needs it to bound its loop. It is taken from the list
  // itself, so it matches the number of elements written below unless the stream fails partway.
  WriteLongToStream(s, countKey, CountLListElements(list));
  for (auto *r = static_cast<const T *>(list->Head); r && Ok(s->Status); r = NextRecord(r)) {
    // Each record gets its own begin and end pair under the same array key. The readers mirror
    // this with one element per index, so the pair belongs inside the loop.
    BeginWriteStreamArray(s, arrayKey, true);
    writeOne(s, elementKey, r);
    EndWriteStreamArray(s, arrayKey, true);
  }
}

// Reads the records of such a list whose reader makes each record itself; `adopt` takes each one made and
// returns false to stop, having freed it. A record not made ends the list.
template <typename T, typename Adopt>
void ReadMadeRecords(ReadStreamDetails *s, const char16_t *countKey, const char16_t *arrayKey,
                     const char16_t *elementKey, int32_t (*readOne)(ReadStreamDetails *, const char16_t *, T **),
                     Adopt adopt) {
  const int32_t count = ReadListCount(s, countKey);
  for (int32_t i = 0; i < count && Ok(s->Status); ++i) {
    // Reset for each element, so that a reader which makes nothing leaves null here and not the
    // record of the round before, which already has an owner.
    T *record = nullptr;
    BeginReadStreamElement(s, arrayKey, i);
    readOne(s, elementKey, &record);
    // The element is closed before the record is looked at, so begin and end stay paired even when
    // the loop is left on the next line.
    EndReadStreamElement(s, arrayKey, i);
    // The null test comes first, so adopt is only handed a real record. From that call on adopt
    // owns it, whether it puts it in a list or frees it.
    if (!record || !adopt(record)) break;
  }
}

// Reads the records of such a list into records made here: `make` returns a new record or null, `readOne`
// fills it, `keep` says whether a record read whole stays in `into`; the rest go to `drop`.
template <typename T, typename Make, typename ReadOne, typename Keep, typename Drop>
void ReadRecordsInto(ReadStreamDetails *s, const char16_t *countKey, const char16_t *arrayKey, LinkedList *into,
                     Make make, ReadOne readOne, Keep keep, Drop drop) {
  const int32_t count = ReadListCount(s, countKey);
  // A record refused by keep does not end the loop; it is dropped and the next one is read. With a
  // count of 3 and the second record refused, the list gains 2. Only a failed stream stops the
  // loop early.
  for (int32_t i = 0; i < count && Ok(s->Status); ++i) {
    BeginReadStreamElement(s, arrayKey, i);
    // A record left unread would put every field after it out of step, so one not made fails the stream.
    if (T *record = make(); !record) Fail(s);
    else if (Ok(readOne(record)) && keep(record)) AddToLList(record, into);
    else drop(record);
    // Reached on all three outcomes above (not made, kept, dropped), so the element opened at the
    // top of the round is closed each time.
    EndReadStreamElement(s, arrayKey, i);
  }
}
// For lists in which each record read whole stays. It takes a const void pointer so that one
// object serves records of different types.
constexpr auto kKeepAll = [](const void *) { return true; };

// The list writers call this before they open a group, so a list with a foreign record fails the
// stream without a partial list being written. An empty list passes. The second id is for lists
// that mix two kinds of record, as the visibility list does.
bool AllOfKind(const LinkedList *list, int32_t structID, int32_t otherStructID = -1) {
  for (const void *r = list->Head; r; r = RecordHeader(r)->Next) {
    const int32_t id = RecordHeader(r)->StructID;
    if (id != structID && id != otherStructID) return false;
  }
  return true;
}

// ---- Ranged values -----------------------------------------------------------------------------------------

using QuantityWrite = int32_t (*)(WriteStreamDetails *, const char16_t *, int32_t);
using QuantityRead = int32_t (*)(ReadStreamDetails *, const char16_t *, int32_t *);

// The shared body of the typed writers further down. Only the three quantities go through `write`,
// which decides how they are converted; StructID and ValueBits are plain numbers for each kind. A
// null value fails the stream, since leaving the group out would put the reader out of step.
int32_t WriteDesignValue(WriteStreamDetails *s, const char16_t *key, const DesignStandardsValue *value,
                         QuantityWrite write) {
  if (!Ok(s->Status)) return s->Status;
  if (!value) return Fail(s);
  BeginWriteStreamGroup(s, key);
  WriteLongToStream(s, u"StructID", kDesignValueStructID);
  WriteLongToStream(s, u"ValueBits", int32_t(value->ValueBits));
  write(s, u"MinValue", value->MinValue);
  write(s, u"MaxValue", value->MaxValue);
  write(s, u"DefaultValue", value->DefaultValue);
  EndWriteStreamGroup(s, key);
  return s->Status;
}

// Counterpart of WriteDesignValue, to be called with the reader that matches the writer's
// quantity. A null `value` does not fail: the fields are read into a scratch value, so the stream
// still ends up behind the group.
int32_t ReadDesignValue(ReadStreamDetails *s, const char16_t *key, DesignStandardsValue *value, QuantityRead read) {
  if (!Ok(s->Status)) return s->Status;
  DesignStandardsValue scratch{};
  DesignStandardsValue *v = value ? value : &scratch;
  BeginReadStreamGroup(s, key);
  // The struct id is passed over without a check, but it has to be read because the writer puts it
  // ahead of ValueBits.
  ReadLongFromStream(s, u"StructID", nullptr);
  // The stream's long is a signed 32-bit number, so the bits are read in place through a signed
  // pointer. The writer casts the other way, and the bit pattern comes back unchanged, top bit
  // included.
  ReadLongFromStream(s, u"ValueBits", reinterpret_cast<int32_t *>(&v->ValueBits));
  read(s, u"MinValue", &v->MinValue);
  read(s, u"MaxValue", &v->MaxValue);
  read(s, u"DefaultValue", &v->DefaultValue);
  EndReadStreamGroup(s, key);
  return s->Status;
}

// ---- Tables ------------------------------------------------------------------------------------------------

// The texts of a table's fixed part (name, column titles, row names).
void DropTableTexts(TableData *t) {
  // Only for a table head whose texts have not been handed to a made table; after that the made
  // table owns the same pointers. The loops cover the whole arrays and not just the columns and
  // rows read, which works because the head starts zeroed and unread entries are null.
  DropsChar(&t->TableName);
  for (ColumnDetails &c : t->ColumnDetails) DropsChar(&c.Title);
  for (sChar *&name : t->ParamName) DropsChar(&name);
}

// Decides whether a shape fits the fixed arrays of TableData, and guards both writing and reading.
// The counts are 64-bit so that the writer's unsigned and the reader's signed values both arrive
// unchanged: a stored -1 is seen as negative, and an unsigned 4294967295 as too many columns. Rows
// are limited only for equation parameters, the one type that keeps a name per row.
bool TableShapeStorable(uint32_t type, int64_t columns, int64_t rows) {
  if (columns < 0 || rows < 0 || columns > kTableDataMaxColumns) return false;
  return type != TABLETYPE_EquationParameters || rows <= kTableDataNamedRows;
}

void FreeEquation(EquationData *e) { ReleaseEquationData(e, 1); }

// ---- Road markings -----------------------------------------------------------------------------------------

void FreeLinageRow(DesignStandard_Linage *row) { DropLinageStandard(row, __FILE__, __LINE__); }

// The slip-lane rows older blocks lack, in the order of their new types (230 to 235): for every row of a
// source type, a copy of it with the new type and name.
int32_t AddSlipLaneLinageRows(ReadStreamDetails *s, DesignStandard_JunctionLinage *rows, JunctionStandard *standard) {
  DesignStandard_JunctionLinage &block = *rows;
  // Pointers are sorted, not the shared table, so the new rows are added in order of NewType
  // however SlipLaneLinageKinds lists them.
  std::vector<const SlipLaneLinageKind *> kinds;
  for (int32_t i = 0; i < kSlipLaneLinageKinds; ++i) kinds.push_back(&SlipLaneLinageKinds()[i]);
  std::sort(kinds.begin(), kinds.end(), [](auto *a, auto *b) { return a->NewType < b->NewType; });
  // Below this version the solution fields were not read into the source rows, so there is nothing
  // to carry over and the new rows keep what NewLinageStandard gave them.
  const bool solution = Version(s) >= kLinageSolutionFrom;
  for (const SlipLaneLinageKind *kind : kinds) {
    // The matching rows are collected before any is added, because the new rows go into the same
    // list that is being walked. The walk is repeated for each kind, so a row added for an earlier
    // kind would itself serve as a source if its type were some kind's OldType.
    std::vector<const DesignStandard_Linage *> sources;
    for (auto *r = static_cast<const DesignStandard_Linage *>(block.Markings.Head); r; r = NextRecord(r))
      if (r->Type == kind->OldType) sources.push_back(r);
    for (const DesignStandard_Linage *from : sources) {
      DesignStandard_Linage *row = nullptr;
      // Failing here leaves the rows added so far in the block, where they are freed along with
      // the rest of the list. The caller sees the failure through the stream status.
      if (NewLinageStandard(&row, nullptr, __FILE__, __LINE__) != 1 || !row) return Fail(s);
      row->Type = kind->NewType;
      row->SubType = from->SubType;
      // The copy keeps its source's ID, so afterwards two or more rows of different Type can share
      // one ID. Type and ID together tell them apart.
      row->ID = from->ID;
      row->Flags = from->Flags;
      row->Options = from->Options;
      row->LateralOffsetMethod = from->LateralOffsetMethod;
      row->LongitudalOffsetMethod = from->LongitudalOffsetMethod;
      row->Percent = from->Percent;
      row->LongitudinalOffset = from->LongitudinalOffset;
      row->LateralOffset = from->LateralOffset;
      row->AngularOffset = from->AngularOffset;
      row->TangentialOffset = from->TangentialOffset;
      // The name comes from the kind, not from the source row. `ok` collects the results of the
      // text copies, so that a single test below covers them all.
      bool ok = CopyTosChar(__FILE__, __LINE__, &row->Name, kind->Name) == 1;
      if (solution) {
        row->SolutionMode = from->SolutionMode;
        row->SolutionCtrl = from->SolutionCtrl;
        row->SolutionID = from->SolutionID;
        ok = ok && CopysChars(__FILE__, __LINE__, &row->InfoName, from->InfoName) == 1 &&
             CopysChars(__FILE__, __LINE__, &row->Filter, from->Filter) == 1;
      }
      // The row is not in the list yet, so nothing else would free it. It is added only once it is
      // complete.
      if (!ok) {
        FreeLinageRow(row);
        return Fail(s);
      }
      AddToLList(row, &block.Markings);
      RaiseHighestID(standard, row->ID);
    }
  }
  return s->Status;
}

// ---- Visibility ----------------------------------------------------------------------------------------------

void FreeVisibilityStandard(DesignStandard_Visibility *record) { DropVisibilityStandard(record); }

}  // namespace

// ---- Ranged design values and design vehicles ------------------------------------------------------------------

int32_t WriteLengthDesignValueToStream(WriteStreamDetails *stream, const char16_t *key, const DesignStandardsValue *value) {
  // This and the wrappers that follow each bind WriteDesignValue or ReadDesignValue to one
  // quantity. The stored layout is the same for all of them and the data does not say which was
  // used, so a field must be read with the counterpart of the wrapper that wrote it.
  return WriteDesignValue(stream, key, value, WriteLengthToStream);
}
int32_t ReadLengthDesignValueFromStream(ReadStreamDetails *stream, const char16_t *key, DesignStandardsValue *value) {
  return ReadDesignValue(stream, key, value, ReadLengthFromStream);
}
int32_t WriteAngleDesignValueToStream(WriteStreamDetails *stream, const char16_t *key, const DesignStandardsValue *value) {
  return WriteDesignValue(stream, key, value, WriteAngleToStream);
}
int32_t ReadAngleDesignValueFromStream(ReadStreamDetails *stream, const char16_t *key, DesignStandardsValue *value) {
  return ReadDesignValue(stream, key, value, ReadAngleFromStream);
}
int32_t WritePercentDesignValueToStream(WriteStreamDetails *stream, const char16_t *key,
                                        const DesignStandardsValue *value) {
  return WriteDesignValue(stream, key, value, WritePercentToStream);
}
int32_t ReadPercentDesignValueFromStream(ReadStreamDetails *stream, const char16_t *key, DesignStandardsValue *value) {
  return ReadDesignValue(stream, key, value, ReadPercentFromStream);
}
int32_t WriteSpeedDesignValueToStream(WriteStreamDetails *stream, const char16_t *key, const DesignStandardsValue *value) {
  return WriteDesignValue(stream, key, value, WriteSpeedToStream);
}
int32_t ReadSpeedDesignValueFromStream(ReadStreamDetails *stream, const char16_t *key, DesignStandardsValue *value) {
  return ReadDesignValue(stream, key, value, ReadSpeedFromStream);
}
// For values without a unit, such as the NumberOfPosts of a sign location: the numbers go through
// the plain long writer and are not converted.
int32_t WriteLongDesignValueToStream(WriteStreamDetails *stream, const char16_t *key, const DesignStandardsValue *value) {
  return WriteDesignValue(stream, key, value, WriteLongToStream);
}
int32_t ReadLongDesignValueFromStream(ReadStreamDetails *stream, const char16_t *key, DesignStandardsValue *value) {
  return ReadDesignValue(stream, key, value, ReadLongFromStream);
}

namespace {
using DV = DesignStandard_DesignVehicle;
// One table drives both the writer and the reader of a design vehicle, so their keys and order
// cannot drift apart. The order is part of the stored form. A new entry would also be expected in
// data written before it existed, so it would need a version test as TypeID has.
constexpr struct {
  const char16_t *Key;
  int32_t DV::*Member;
} kVehicleLengths[] = {
    {u"OverallWidth", &DV::OverallWidth},         {u"FrontOverhang", &DV::FrontOverhang},
    {u"RearOverhang", &DV::RearOverhang},         {u"TractorWheelbase", &DV::TractorWheelbase},
    {u"TrailerWheelbase", &DV::TrailerWheelbase}, {u"KingpinOffset", &DV::KingpinOffset},
    {u"DrawbarLength", &DV::DrawbarLength},
};
}  // namespace

int32_t WriteDesignVehicleToStream(WriteStreamDetails *stream, const char16_t *name,
                                   const DesignStandard_DesignVehicle *vehicle) {
  if (!Ok(stream->Status)) return stream->Status;
  // There is no stored form for a missing vehicle, so null fails the stream before the group is
  // opened.
  if (!vehicle) return Fail(stream);
  BeginWriteStreamGroup(stream, name);
  WritesCharToStream(stream, u"Name", vehicle->Name);
  WriteLongToStream(stream, u"TypeID", vehicle->TypeID);
  for (const auto &f : kVehicleLengths) WriteLengthToStream(stream, f.Key, vehicle->*f.Member);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Fills a vehicle the caller owns. With a null `vehicle` the fields go into a scratch one, so the
// stream still moves past the group and the next field is found where it should be.
int32_t ReadDesignVehicleFromStream(ReadStreamDetails *stream, const char16_t *name,
                                    DesignStandard_DesignVehicle *vehicle) {
  if (!Ok(stream->Status)) return stream->Status;
  DesignStandard_DesignVehicle scratch{};
  DesignStandard_DesignVehicle *v = vehicle ? vehicle : &scratch;
  BeginReadStreamGroup(stream, name);
  ReadsCharFromStream(stream, u"Name", &v->Name);
  // Older data has no TypeID. The field is then left as the caller set it, so a default has to be
  // in place before the call.
  if (Version(stream) >= kVehicleTypeIDFrom) ReadLongFromStream(stream, u"TypeID", &v->TypeID);
  for (const auto &f : kVehicleLengths) ReadLengthFromStream(stream, f.Key, &(v->*f.Member));
  EndReadStreamGroup(stream, name);
  // Only the scratch vehicle's name is dropped. When the caller gave a vehicle the text went
  // there, and the scratch name is still null.
  DropsChar(&scratch.Name);
  return stream->Status;
}

// ---- Tables ------------------------------------------------------------------------------------------------------

int32_t WriteTableDataToStream(WriteStreamDetails *stream, const char16_t *name, const TableData *table) {
  if (!Ok(stream->Status)) return stream->Status;
  // The checks come before the group is opened, so a table that cannot be stored fails the stream
  // without leaving half a table behind. The shape test also bounds the loops below, which index
  // the fixed ColumnDetails and ParamName arrays.
  if (!table || RecordHeader(table)->StructID != kTableStructID ||
      !TableShapeStorable(table->TableType, table->TableColumns, table->TableRows))
    return Fail(stream);
  const uint32_t columns = table->TableColumns, rows = table->TableRows;
  // Multiplied in 64 bits because a 32-bit product could wrap: 4 columns by 1073741824 rows is
  // 4294967296, which would come out as 0 and pass the limit on the next line. The limit itself is
  // there because Entries is stored as a signed 32-bit number.
  const int64_t entries = int64_t(columns) * rows;
  if (entries > INT32_MAX) return Fail(stream);
  BeginWriteStreamGroup(stream, name);
  WriteLongToStream(stream, u"structID", kTableStructID);
  WriteLongToStream(stream, u"TableType", int32_t(table->TableType));
  WriteLongToStream(stream, u"TableColumns", int32_t(columns));
  WriteLongToStream(stream, u"TableRows", int32_t(rows));
  WriteLongToStream(stream, u"TableOptions", int32_t(table->TableOptions));
  WriteLongToStream(stream, u"TableID", int32_t(table->TableID));
  WriteLongToStream(stream, u"TableBasedOnID", table->TableBasedOnID);
  WritesCharToStream(stream, u"TableName", table->TableName);
  for (uint32_t c = 0; c < columns && Ok(stream->Status); ++c) {
    const ColumnDetails &column = table->ColumnDetails[c];
    BeginWriteStreamArray(stream, u"ColumnDetails", true);
    WritesCharToStream(stream, u"Title", column.Title);
    WriteLongToStream(stream, u"Align", int32_t(column.Align));
    WriteLengthToStream(stream, u"Width", column.Width);
    WriteLongToStream(stream, u"DataType", int32_t(column.DataType));
    // A linked unit takes precedence over the column's own UnitID. The plain ID is used when there
    // is no unit object, which is also how an ID that could not be resolved on reading is written
    // back unchanged.
    WriteLongToStream(stream, u"UnitID", int32_t(column.Unit ? column.Unit->UnitID : column.UnitID));
    EndWriteStreamArray(stream, u"ColumnDetails", true);
  }
  // Row names exist only for this table type. No count goes with them, because the reader already
  // knows the type and TableRows by now and applies the same condition.
  if (table->TableType == TABLETYPE_EquationParameters) {
    for (uint32_t r = 0; r < rows && Ok(stream->Status); ++r) {
      BeginWriteStreamArray(stream, u"ParamNames", true);
      WritesCharToStream(stream, u"ParamName", table->ParamName[r]);
      EndWriteStreamArray(stream, u"ParamNames", true);
    }
  }
  // Repeats what columns times rows already says. The reader compares the two and treats a
  // difference as corrupt data.
  WriteLongToStream(stream, u"Entries", int32_t(entries));
  // The cells are one flat run of doubles. Each goes through the distance writer whatever its
  // column's DataType or unit, and the reader does the same.
  const double *cells = TableDataCells(table);
  for (int64_t i = 0; i < entries && Ok(stream->Status); ++i) {
    BeginWriteStreamArray(stream, u"Data", true);
    WriteDistanceToStream(stream, u"DwgDistance", cells[i]);
    EndWriteStreamArray(stream, u"Data", true);
  }
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Works in two stages: the fixed part goes into `head` and the cells into a vector, then the real
// table is made and both are moved into it. `*table` is set to null at once, so after any failure
// the caller holds null and has nothing to free.
int32_t ReadTableDataFromStream(ReadStreamDetails *stream, const char16_t *name, TableData **table) {
  if (table) *table = nullptr;
  if (!Ok(stream->Status)) return stream->Status;
  // The fixed part is read first and the table made once its cells are in: a count the data cannot
  // back then never reserves memory for it.
  TableData head{};
  std::vector<double> cells;
  int32_t structID = 0, type = 0, columns = 0, rows = 0;
  BeginReadStreamGroup(stream, name);
  ReadLongFromStream(stream, u"structID", &structID);
  // Once the stream has failed here, the field reads that follow leave type, columns and rows at 0
  // and the loops below do not run. The function can therefore go straight on to its single
  // clean-up at the end.
  if (Ok(stream->Status) && structID != kTableStructID) Corrupt(stream);
  ReadLongFromStream(stream, u"TableType", &type);
  ReadLongFromStream(stream, u"TableColumns", &columns);
  ReadLongFromStream(stream, u"TableRows", &rows);
  // Must stay ahead of the loops, which use columns and rows to index the fixed arrays inside
  // `head`.
  if (Ok(stream->Status) && !TableShapeStorable(uint32_t(type), columns, rows)) Corrupt(stream);
  head.TableType = uint32_t(type);
  head.TableColumns = uint32_t(columns);
  head.TableRows = uint32_t(rows);
  ReadLongFromStream(stream, u"TableOptions", reinterpret_cast<int32_t *>(&head.TableOptions));
  // A table stored without an interpolation choice counts as linear. Its other option bits are
  // kept.
  if ((head.TableOptions & kTableInterpolationBits) == 0) head.TableOptions |= TABLEOPT_Linear;
  ReadLongFromStream(stream, u"TableID", reinterpret_cast<int32_t *>(&head.TableID));
  ReadLongFromStream(stream, u"TableBasedOnID", &head.TableBasedOnID);
  ReadsCharFromStream(stream, u"TableName", &head.TableName);
  const bool unitIDs = Version(stream) >= kColumnUnitIDFrom;
  for (int32_t c = 0; c < columns && Ok(stream->Status); ++c) {
    ColumnDetails &column = head.ColumnDetails[c];
    BeginReadStreamElement(stream, u"ColumnDetails", c);
    ReadsCharFromStream(stream, u"Title", &column.Title);
    ReadLongFromStream(stream, u"Align", reinterpret_cast<int32_t *>(&column.Align));
    ReadLengthFromStream(stream, u"Width", &column.Width);
    ReadLongFromStream(stream, u"DataType", reinterpret_cast<int32_t *>(&column.DataType));
    int32_t unit = 0;
    if (unitIDs) {
      // The ID is taken over only if the read succeeded. Both branches read one long at the same
      // place in the record; what differs is the key and the meaning of the number.
      if (Ok(ReadLongFromStream(stream, u"UnitID", &unit))) column.UnitID = uint32_t(unit);
    } else if (Ok(ReadLongFromStream(stream, u"OldUINameResourceID", &unit))) {
      column.UnitID = FindUnitIDByOldUINameResourceID(uint32_t(unit));
    }
    EndReadStreamElement(stream, u"ColumnDetails", c);
    // Turns the ID into a pointer to the unit. An ID that is zero or negative as a signed number
    // is not looked up, and a failed lookup leaves Unit null while UnitID is kept, so an unknown
    // unit does not fail the table.
    if (int32_t(column.UnitID) > 0 && FindScalingUnitFromID(column.UnitID, &column.Unit) != 1) column.Unit = nullptr;
  }
  if (head.TableType == TABLETYPE_EquationParameters) {
    for (int32_t r = 0; r < rows && Ok(stream->Status); ++r) {
      BeginReadStreamElement(stream, u"ParamNames", r);
      ReadsCharFromStream(stream, u"ParamName", &head.ParamName[r]);
      EndReadStreamElement(stream, u"ParamNames", r);
    }
  }
  int32_t entries = 0;
  ReadLongFromStream(stream, u"Entries", &entries);
  // The product is formed in 64 bits for the same reason as in the writer. With 3 columns and 4
  // rows, Entries must be 12. Since the product cannot be negative after the shape test, this also
  // rules out a negative Entries.
  if (Ok(stream->Status) && int64_t(entries) != int64_t(columns) * rows) Corrupt(stream);
  // Asked before the loop starts, so that a large count with little data behind it is refused at
  // once. Nothing is logged here, as the count does agree with the table's shape.
  if (Ok(stream->Status) && !StreamCountFits(stream, entries)) Fail(stream);
  for (int32_t i = 0; i < entries && Ok(stream->Status); ++i) {
    double value = 0.0;
    BeginReadStreamElement(stream, u"Data", i);
    ReadDistanceFromStream(stream, u"DwgDistance", &value);
    EndReadStreamElement(stream, u"Data", i);
    cells.push_back(value);
  }
  EndReadStreamGroup(stream, name);

  // Only made from a stream that is still good, with counts that have been checked against the
  // cells really read.
  TableData *made = Ok(stream->Status) ? NewTableData(head.TableType, head.TableColumns, head.TableRows) : nullptr;
  if (Ok(stream->Status) && !made) Fail(stream);
  if (!made) {
    // No table took over the texts read into `head`, so they are freed here. On the path below
    // they belong to the made table and must not be dropped.
    DropTableTexts(&head);
    return stream->Status;
  }
  // The copy starts at TableType so that the record header NewTableData set up, with its struct id
  // and list link, is left alone. Everything from there to the end of the struct is copied bit by
  // bit, which passes the text pointers from `head` to the new table. A member that needs more
  // than a bitwise copy could not be added to that part.
  constexpr size_t kBody = offsetof(TableData, TableType);
  std::memcpy(reinterpret_cast<char *>(made) + kBody, reinterpret_cast<const char *>(&head) + kBody,
              sizeof(TableData) - kBody);
  std::copy(cells.begin(), cells.end(), TableDataCells(made));
  // A caller that passes null only wants the stream moved on, so the finished table is released
  // again.
  if (table) *table = made;
  else ReleaseTableData(made);
  return stream->Status;
}

int32_t WriteTableDataListToStream(WriteStreamDetails *stream, const char16_t *name, const LinkedList *list) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!list || !AllOfKind(list, kTableStructID)) return Fail(stream);
  BeginWriteStreamGroup(stream, name);
  // The count key is spelled `count` here and `Count` in the equation list. The keys are part of
  // the stored form, so each writer and its reader have to keep the same spelling.
  WriteRecordArray(stream, u"count", list, u"TablesData", u"TableData", WriteTableDataToStream);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Adds the tables to `list` without emptying it first. With a null `list` they go to a scratch
// list that is released at the end. The standard is not used, so table IDs have no effect on
// HighestSubRecordID.
int32_t ReadTableDataListFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionStandard *,
                                    LinkedList *list) {
  if (!Ok(stream->Status)) return stream->Status;
  LinkedList scratch{};
  LinkedList *into = list ? list : &scratch;
  BeginReadStreamGroup(stream, name);
  ReadMadeRecords(stream, u"count", u"TablesData", u"TableData", ReadTableDataFromStream, [&](TableData *table) {
    // The table itself was read whole, but closing its array element comes afterwards and may have
    // failed the stream. The table is then released here, because returning false means that adopt
    // has dealt with it.
    if (!Ok(stream->Status)) {
      ReleaseTableData(table);
      return false;
    }
    SortTableData(table, 0);
    AddToLList(table, into);
    return true;
  });
  EndReadStreamGroup(stream, name);
  // Holds tables only when the caller passed no list; otherwise it is empty.
  ReleaseTableDataList(&scratch);
  return stream->Status;
}

// ---- Equations --------------------------------------------------------------------------------------------------

int32_t WriteEquationDataToStream(WriteStreamDetails *stream, const char16_t *name, const EquationData *equation) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!equation || RecordHeader(equation)->StructID != kEquationStructID) return Fail(stream);
  // The stored TableID is taken from the table the equation owns, not from the equation's own
  // TableID field, so the number and the table that follows always belong together.
  const TableData *own = equation->ParameterTable;
  const int32_t tableID = own ? int32_t(own->TableID) : 0;
  BeginWriteStreamGroup(stream, name);
  WriteLongToStream(stream, u"structID", kEquationStructID);
  WriteLongToStream(stream, u"EquationType", int32_t(equation->EquationType));
  WriteLongToStream(stream, u"EquationID", int32_t(equation->EquationID));
  WriteLongToStream(stream, u"ControlID", int32_t(equation->ControlID));
  WriteLongToStream(stream, u"BasedOnID", equation->BasedOnID);
  WritesCharToStream(stream, u"EquationName", equation->EquationName);
  // The ID doubles as the sign of whether a table follows. A table with ID 7 gives 7 and then the
  // table. No table, or one whose ID is 0 or negative as a signed number, gives 0 and nothing
  // after it.
  WriteLongToStream(stream, u"TableID", tableID > 0 ? tableID : 0);
  if (tableID > 0) WriteTableDataToStream(stream, u"TableData", own);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Makes the equation itself, because NewEquationData needs the type, which is only known after two
// fields have been read. On success the caller owns `*equation`; on failure it is null.
int32_t ReadEquationDataFromStream(ReadStreamDetails *stream, const char16_t *name, EquationData **equation) {
  if (equation) *equation = nullptr;
  if (!Ok(stream->Status)) return stream->Status;
  EquationData *e = nullptr;
  int32_t structID = 0, type = 0;
  BeginReadStreamGroup(stream, name);
  ReadLongFromStream(stream, u"structID", &structID);
  if (Ok(stream->Status) && structID != kEquationStructID) Corrupt(stream);
  ReadLongFromStream(stream, u"EquationType", &type);
  // The status test comes first, so no equation is made from a wrong struct id. If `e` stays null,
  // the stream has failed and the remaining fields are skipped.
  if (Ok(stream->Status) && !(e = NewEquationData(uint32_t(type)))) Fail(stream);
  if (e) {
    ReadLongFromStream(stream, u"EquationID", reinterpret_cast<int32_t *>(&e->EquationID));
    ReadLongFromStream(stream, u"ControlID", reinterpret_cast<int32_t *>(&e->ControlID));
    ReadLongFromStream(stream, u"BasedOnID", &e->BasedOnID);
    ReadsCharFromStream(stream, u"EquationName", &e->EquationName);
    ReadLongFromStream(stream, u"TableID", reinterpret_cast<int32_t *>(&e->TableID));
    // Reads a table under the same condition the writer used. If that read fails, ParameterTable
    // is null and the stream status leads to the equation being freed below.
    if (Ok(stream->Status) && int32_t(e->TableID) > 0) ReadTableDataFromStream(stream, u"TableData", &e->ParameterTable);
  }
  EndReadStreamGroup(stream, name);
  // Two cases end here: a failed stream, where the equation may be half filled, and a caller that
  // passed null and only wants the stream moved on.
  if (e && (!Ok(stream->Status) || !equation)) {
    FreeEquation(e);
    e = nullptr;
  }
  if (equation) *equation = e;
  return stream->Status;
}

int32_t WriteEquationDataListToStream(WriteStreamDetails *stream, const char16_t *name, const LinkedList *list) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!list || !AllOfKind(list, kEquationStructID)) return Fail(stream);
  BeginWriteStreamGroup(stream, name);
  WriteRecordArray(stream, u"Count", list, u"EquationsData", u"EquationData", WriteEquationDataToStream);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Like the table list, this adds to what `list` already holds, or reads into a scratch list when
// it is null. The standard is not used, so equation IDs do not count towards HighestSubRecordID.
int32_t ReadEquationDataListFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionStandard *,
                                       LinkedList *list) {
  if (!Ok(stream->Status)) return stream->Status;
  LinkedList scratch{};
  LinkedList *into = list ? list : &scratch;
  BeginReadStreamGroup(stream, name);
  ReadMadeRecords(stream, u"Count", u"EquationsData", u"EquationData", ReadEquationDataFromStream,
                  [&](EquationData *equation) {
                    AddToLList(equation, into);
                    return true;
                  });
  EndReadStreamGroup(stream, name);
  ReleaseEquationDataList(&scratch, 1);
  return stream->Status;
}

// ---- Road-marking standards ------------------------------------------------------------------------------------

int32_t WriteLinageStandardListToStream(WriteStreamDetails *stream, const char16_t *name,
                                        const DesignStandard_JunctionLinage *block) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!block || !AllOfKind(&block->Markings, kLinageRowTag)) return Fail(stream);
  // In the binary form the block's tag stands before the group, not inside it, so whoever reads
  // the block meets the tag first. The list's rows follow the same rule with their own tag.
  WriteBinaryTag(stream, kLinageBlockTag);
  BeginWriteStreamGroup(stream, name);
  WriteLongToStream(stream, u"Flags", int32_t(block->Flags));
  WriteRecordArray(stream, u"Count", &block->Markings, u"LinageDesignStandards", u"LinageDesignStandard",
                   WriteLinageStandardToStream);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Starts at Flags: neither the block tag nor the opening and closing of the group that the writer
// emits is handled here. The caller has to have passed the tag and opened the group, and has to
// close it afterwards. A null standard reads the block into a scratch one.
int32_t ReadLinageStandardListFromStream(ReadStreamDetails *stream, JunctionStandard *standard) {
  if (!Ok(stream->Status)) return stream->Status;
  DesignStandard_JunctionLinage scratch{};
  DesignStandard_JunctionLinage &block = standard ? standard->Linage : scratch;
  // Set here because the tag is not read in this function. It is done before any field, so an
  // empty block is marked correctly too.
  block.Header.StructID = int16_t(kLinageBlockTag);
  ReadLongFromStream(stream, u"Flags", reinterpret_cast<int32_t *>(&block.Flags));
  // The record type has to be named, since the template has no parameter from which T could be
  // deduced. Rows are made first and filled afterwards; one that fails halfway is dropped and does
  // not join the list.
  ReadRecordsInto<DesignStandard_Linage>(
      stream, u"Count", u"LinageDesignStandards", &block.Markings,
      [] {
        DesignStandard_Linage *row = nullptr;
        return NewLinageStandard(&row, nullptr, __FILE__, __LINE__) == 1 ? row : nullptr;
      },
      [&](DesignStandard_Linage *row) {
        return ReadLinageStandardFromStream(stream, u"LinageDesignStandard", standard, row);
      },
      kKeepAll, FreeLinageRow);
  // Has to wait until the list is complete, because the new rows are copies of rows in it. A block
  // of version 180139 gets them, one of 180140 does not.
  if (Ok(stream->Status) && Version(stream) < kSlipLaneLinageFrom) AddSlipLaneLinageRows(stream, &block, standard);
  DropLinageStandardList(&scratch.Markings, __FILE__, __LINE__);
  return stream->Status;
}

// Writes the full current layout, including the solution fields, with no version test. The tests
// are on the reading side alone, so a field added here needs one there.
int32_t WriteLinageStandardToStream(WriteStreamDetails *stream, const char16_t *name, const DesignStandard_Linage *row) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!row) return Fail(stream);
  WriteBinaryTag(stream, kLinageRowTag);
  BeginWriteStreamGroup(stream, name);
  WriteLongToStream(stream, u"Type", int32_t(row->Type));
  WriteLongToStream(stream, u"SubType", int32_t(row->SubType));
  WriteLongToStream(stream, u"ID", int32_t(row->ID));
  WritesCharToStream(stream, u"Name", row->Name);
  WriteShortToStream(stream, u"SolutionMode", row->SolutionMode);
  WriteShortToStream(stream, u"SolutionCtrl", row->SolutionCtrl);
  WriteLongToStream(stream, u"SolutionID", int32_t(row->SolutionID));
  WritesCharToStream(stream, u"InfoName", row->InfoName);
  WritesCharToStream(stream, u"Filter", row->Filter);
  WriteLongToStream(stream, u"Flags", int32_t(row->Flags));
  WriteLongToStream(stream, u"Options", int32_t(row->Options));
  WriteLongToStream(stream, u"LateralOffsetMethod", int32_t(row->LateralOffsetMethod));
  // The key is spelled without the second `in`, as is the member. The offset value two lines down
  // is spelled in full. Both are stored names, so the writer and reader must change together or
  // not at all.
  WriteLongToStream(stream, u"LongitudalOffsetMethod", int32_t(row->LongitudalOffsetMethod));
  WriteLengthDesignValueToStream(stream, u"LateralOffset", &row->LateralOffset);
  WriteLengthDesignValueToStream(stream, u"LongitudinalOffset", &row->LongitudinalOffset);
  WriteAngleDesignValueToStream(stream, u"AngularOffset", &row->AngularOffset);
  WriteAngleDesignValueToStream(stream, u"TangentialOffset", &row->TangentialOffset);
  WritePercentDesignValueToStream(stream, u"Percent", &row->Percent);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Fills a row the caller made and still owns; on failure the caller is the one to drop it. A null
// row fails the stream, unlike the design value readers, which fall back on a scratch value.
int32_t ReadLinageStandardFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionStandard *standard,
                                     DesignStandard_Linage *row) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!row) return Fail(stream);
  ReadBinaryTag(stream, u"structID");
  BeginReadStreamGroup(stream, name);
  ReadLongFromStream(stream, u"Type", reinterpret_cast<int32_t *>(&row->Type));
  ReadLongFromStream(stream, u"SubType", reinterpret_cast<int32_t *>(&row->SubType));
  ReadLongFromStream(stream, u"ID", reinterpret_cast<int32_t *>(&row->ID));
  ReadsCharFromStream(stream, u"Name", &row->Name);
  // For older data these fields keep what the row was created with. AddSlipLaneLinageRows applies
  // the same test before it copies them.
  if (Version(stream) >= kLinageSolutionFrom) {
    ReadShortFromStream(stream, u"SolutionMode", &row->SolutionMode);
    ReadShortFromStream(stream, u"SolutionCtrl", &row->SolutionCtrl);
    ReadLongFromStream(stream, u"SolutionID", reinterpret_cast<int32_t *>(&row->SolutionID));
    ReadsCharFromStream(stream, u"InfoName", &row->InfoName);
    ReadsCharFromStream(stream, u"Filter", &row->Filter);
  }
  ReadLongFromStream(stream, u"Flags", reinterpret_cast<int32_t *>(&row->Flags));
  ReadLongFromStream(stream, u"Options", reinterpret_cast<int32_t *>(&row->Options));
  ReadLongFromStream(stream, u"LateralOffsetMethod", reinterpret_cast<int32_t *>(&row->LateralOffsetMethod));
  ReadLongFromStream(stream, u"LongitudalOffsetMethod", reinterpret_cast<int32_t *>(&row->LongitudalOffsetMethod));
  ReadLengthDesignValueFromStream(stream, u"LateralOffset", &row->LateralOffset);
  ReadLengthDesignValueFromStream(stream, u"LongitudinalOffset", &row->LongitudinalOffset);
  ReadAngleDesignValueFromStream(stream, u"AngularOffset", &row->AngularOffset);
  ReadAngleDesignValueFromStream(stream, u"TangentialOffset", &row->TangentialOffset);
  ReadPercentDesignValueFromStream(stream, u"Percent", &row->Percent);
  // Guarded by the status so that the ID of a half-read row does not count. The standard may be
  // null.
  if (Ok(stream->Status)) RaiseHighestID(standard, row->ID);
  EndReadStreamGroup(stream, name);
  return stream->Status;
}

// ---- Signage standards -------------------------------------------------------------------------------------------

int32_t WriteSignageStandardListToStream(WriteStreamDetails *stream, const char16_t *name,
                                         const DesignStandard_JunctionSignage *block) {
  if (!Ok(stream->Status)) return stream->Status;
  // Checks the locations only. The signs inside each one are checked by
  // WriteSignageLocationStandardToStream when its turn comes, so a foreign sign is found after
  // earlier locations have been written.
  if (!block || !AllOfKind(&block->Locations, STRUCTID_DesignStandard_SignageLocation)) return Fail(stream);
  WriteBinaryTag(stream, kSignageBlockTag);
  BeginWriteStreamGroup(stream, name);
  WriteLongToStream(stream, u"Flags", int32_t(block->Flags));
  WriteRecordArray(stream, u"Count", &block->Locations, u"SignageLocationStandards", u"SignageLocationStandard",
                   WriteSignageLocationStandardToStream);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Built like ReadLinageStandardListFromStream and with the same demand on the caller: tag passed,
// group opened before and closed after. Locations are added to the standard's Signage block, or to
// a scratch block that is emptied at the end.
int32_t ReadSignageStandardListFromStream(ReadStreamDetails *stream, JunctionStandard *standard) {
  if (!Ok(stream->Status)) return stream->Status;
  DesignStandard_JunctionSignage scratch{};
  DesignStandard_JunctionSignage &block = standard ? standard->Signage : scratch;
  block.Header.StructID = int16_t(kSignageBlockTag);
  ReadLongFromStream(stream, u"Flags", reinterpret_cast<int32_t *>(&block.Flags));
  ReadRecordsInto<DesignStandard_SignageLocation>(
      stream, u"Count", u"SignageLocationStandards", &block.Locations,
      [] {
        DesignStandard_SignageLocation *location = nullptr;
        return NewSignageLocationStandard(&location, STRUCTID_DesignStandard_SignageLocation, nullptr, __FILE__,
                                          __LINE__) == 1
                   ? location
                   : nullptr;
      },
      [&](DesignStandard_SignageLocation *location) {
        return ReadSignageLocationStandardFromStream(stream, u"SignageLocationStandard", standard, location);
      },
      kKeepAll,
      [](DesignStandard_SignageLocation *location) { DropSignageLocationStandard(location, __FILE__, __LINE__); });
  DropSignageLocationStandardList(&scratch.Locations, __FILE__, __LINE__);
  return stream->Status;
}

namespace {
using SL = DesignStandard_SignageLocation;
// Each entry ties a member to the writer and reader of its quantity, so the two directions share
// one order and cannot use different units. NumberOfPosts is a plain number and Rotation an angle;
// the rest are lengths.
constexpr struct {
  const char16_t *Key;
  DesignStandardsValue SL::*Member;
  int32_t (*Write)(WriteStreamDetails *, const char16_t *, const DesignStandardsValue *);
  int32_t (*Read)(ReadStreamDetails *, const char16_t *, DesignStandardsValue *);
} kLocationValues[] = {
    {u"LateralOffset", &SL::LateralOffset, WriteLengthDesignValueToStream, ReadLengthDesignValueFromStream},
    {u"LongitudalOffset", &SL::LongitudalOffset, WriteLengthDesignValueToStream, ReadLengthDesignValueFromStream},
    {u"ViewpointOffset", &SL::ViewpointOffset, WriteLengthDesignValueToStream, ReadLengthDesignValueFromStream},
    {u"Height", &SL::Height, WriteLengthDesignValueToStream, ReadLengthDesignValueFromStream},
    {u"Rotation", &SL::Rotation, WriteAngleDesignValueToStream, ReadAngleDesignValueFromStream},
    {u"NumberOfPosts", &SL::NumberOfPosts, WriteLongDesignValueToStream, ReadLongDesignValueFromStream},
    {u"PostSeparation", &SL::PostSeparation, WriteLengthDesignValueToStream, ReadLengthDesignValueFromStream},
    {u"PostRadius", &SL::PostRadius, WriteLengthDesignValueToStream, ReadLengthDesignValueFromStream},
};
}  // namespace

int32_t WriteSignageLocationStandardToStream(WriteStreamDetails *stream, const char16_t *name,
                                             const DesignStandard_SignageLocation *location) {
  if (!Ok(stream->Status)) return stream->Status;
  // The signs are checked before the tag is written, so a location with a foreign record in its
  // list writes nothing of itself.
  if (!location || !AllOfKind(&location->Signs, STRUCTID_DesignStandard_Signage)) return Fail(stream);
  WriteBinaryTag(stream, kSignageTag);
  BeginWriteStreamGroup(stream, name);
  WriteLongToStream(stream, u"ID", int32_t(location->ID));
  WritesCharToStream(stream, u"Name", location->Name);
  WriteLongToStream(stream, u"Flags", int32_t(location->Flags));
  WriteLongToStream(stream, u"LinkedID", int32_t(location->LinkedID));
  WriteLongToStream(stream, u"ParentID", int32_t(location->ParentID));
  WriteSignPositionMethodToStream(stream, u"SignageConfig", &location->SignageConfig);
  for (const auto &f : kLocationValues) f.Write(stream, f.Key, &(location->*f.Member));
  // The signs are nested inside the location's group and come last, after the location's own
  // fields. The reader therefore has the whole location before its first sign.
  WriteRecordArray(stream, u"count", &location->Signs, u"SignageStandards", u"SignageStandard",
                   WriteSignageStandardToStream);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Fills a location made by the caller, then reads its signs into location->Signs. If a sign fails,
// the signs already read stay with the location, and the list reader drops the location as a
// whole.
int32_t ReadSignageLocationStandardFromStream(ReadStreamDetails *stream, const char16_t *name,
                                              JunctionStandard *standard, DesignStandard_SignageLocation *location) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!location) return Fail(stream);
  ReadBinaryTag(stream, u"ObjectType");
  BeginReadStreamGroup(stream, name);
  ReadLongFromStream(stream, u"ID", reinterpret_cast<int32_t *>(&location->ID));
  ReadsCharFromStream(stream, u"Name", &location->Name);
  ReadLongFromStream(stream, u"Flags", reinterpret_cast<int32_t *>(&location->Flags));
  ReadLongFromStream(stream, u"LinkedID", reinterpret_cast<int32_t *>(&location->LinkedID));
  ReadLongFromStream(stream, u"ParentID", reinterpret_cast<int32_t *>(&location->ParentID));
  ReadSignPositionMethodFromStream(stream, u"SignageConfig", &location->SignageConfig);
  for (const auto &f : kLocationValues) f.Read(stream, f.Key, &(location->*f.Member));
  // Done before the signs are read, so the location's ID counts even if one of its signs then
  // fails.
  if (Ok(stream->Status)) RaiseHighestID(standard, location->ID);
  // A sign that is not kept still affects the standard: ReadSignageStandardFromStream raises
  // HighestSubRecordID before the keep test is made. A sign with ID 42 and Flags 0x100001 lifts
  // the value to at least 42 and is then dropped, because 0x100001 & 0x100000 is not 0.
  ReadRecordsInto<DesignStandard_Signage>(
      stream, u"count", u"SignageStandards", &location->Signs,
      [] {
        DesignStandard_Signage *sign = nullptr;
        return NewSignageStandard(&sign, STRUCTID_DesignStandard_Signage, nullptr, __FILE__, __LINE__) == 1 ? sign
                                                                                                             : nullptr;
      },
      [&](DesignStandard_Signage *sign) {
        return ReadSignageStandardFromStream(stream, u"SignageStandard", standard, sign);
      },
      // A sign so marked is read (so that the stream stays in step) but takes no part in the standard.
      [](const DesignStandard_Signage *sign) { return (sign->Flags & kSignNotKeptBit) == 0; },
      [](DesignStandard_Signage *sign) { DropSignageStandard(sign, __FILE__, __LINE__); });
  EndReadStreamGroup(stream, name);
  return stream->Status;
}

int32_t WriteSignageStandardToStream(WriteStreamDetails *stream, const char16_t *name, const DesignStandard_Signage *sign) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!sign) return Fail(stream);
  // The same tag value as a sign location carries, so in the binary form the tag alone does not
  // tell the two apart; the nesting does.
  WriteBinaryTag(stream, kSignageTag);
  BeginWriteStreamGroup(stream, name);
  WriteLongToStream(stream, u"ID", int32_t(sign->ID));
  WritesCharToStream(stream, u"Name", sign->Name);
  WritesCharToStream(stream, u"BlockName", sign->BlockName);
  WriteLongToStream(stream, u"Type", sign->Type);
  WriteLongToStream(stream, u"Flags", int32_t(sign->Flags));
  WriteLongToStream(stream, u"ParentID", int32_t(sign->ParentID));
  WriteLongToStream(stream, u"MountMethod", sign->MountMethod);
  WriteLongToStream(stream, u"SizeMethod", sign->SizeMethod);
  WriteLongToStream(stream, u"Shape", sign->Shape);
  // The sign's own Width and Height go through the distance writer, while the mounting values
  // below are lengths. The reader has to make the same distinction.
  WriteDistanceToStream(stream, u"Width", sign->Width);
  WriteDistanceToStream(stream, u"Height", sign->Height);
  WriteLengthDesignValueToStream(stream, u"MountHeight", &sign->MountHeight);
  WriteLengthDesignValueToStream(stream, u"MountOffset", &sign->MountOffset);
  WriteAngleDesignValueToStream(stream, u"Rotation", &sign->Rotation);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Fills a sign the caller made. It does not judge the flags; whether the sign stays is decided
// afterwards by the location reader.
int32_t ReadSignageStandardFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionStandard *standard,
                                      DesignStandard_Signage *sign) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!sign) return Fail(stream);
  ReadBinaryTag(stream, u"ObjectType");
  BeginReadStreamGroup(stream, name);
  ReadLongFromStream(stream, u"ID", reinterpret_cast<int32_t *>(&sign->ID));
  ReadsCharFromStream(stream, u"Name", &sign->Name);
  ReadsCharFromStream(stream, u"BlockName", &sign->BlockName);
  ReadLongFromStream(stream, u"Type", &sign->Type);
  ReadLongFromStream(stream, u"Flags", reinterpret_cast<int32_t *>(&sign->Flags));
  ReadLongFromStream(stream, u"ParentID", reinterpret_cast<int32_t *>(&sign->ParentID));
  ReadLongFromStream(stream, u"MountMethod", &sign->MountMethod);
  ReadLongFromStream(stream, u"SizeMethod", &sign->SizeMethod);
  ReadLongFromStream(stream, u"Shape", &sign->Shape);
  ReadDistanceFromStream(stream, u"Width", &sign->Width);
  ReadDistanceFromStream(stream, u"Height", &sign->Height);
  ReadLengthDesignValueFromStream(stream, u"MountHeight", &sign->MountHeight);
  ReadLengthDesignValueFromStream(stream, u"MountOffset", &sign->MountOffset);
  ReadAngleDesignValueFromStream(stream, u"Rotation", &sign->Rotation);
  if (Ok(stream->Status)) RaiseHighestID(standard, sign->ID);
  EndReadStreamGroup(stream, name);
  return stream->Status;
}

// ---- Visibility design standards -----------------------------------------------------------------------------------

int32_t WriteVisibilityStandardListToStream(WriteStreamDetails *stream, const char16_t *name, const LinkedList *list) {
  if (!Ok(stream->Status)) return stream->Status;
  // Two struct ids are accepted because visibility records come in two kinds that share this list.
  // Each record stores its own id, from which the reader makes the right kind again.
  if (!list || !AllOfKind(list, STRUCTID_DesignStandard_Visibility, STRUCTID_DesignStandard_JunctionVisibility))
    return Fail(stream);
  BeginWriteStreamGroup(stream, name);
  WriteRecordArray(stream, u"Count", list, u"VisibilityDesignStandards", u"VisibilityDesignStandard",
                   WriteVisibilityStandardToStream);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Adds the records to `list`, or reads them into a scratch list that is dropped at the end when
// `list` is null.
int32_t ReadVisibilityStandardListFromStream(ReadStreamDetails *stream, const char16_t *name,
                                             JunctionStandard *standard, LinkedList *list) {
  if (!Ok(stream->Status)) return stream->Status;
  LinkedList scratch{};
  LinkedList *into = list ? list : &scratch;
  BeginReadStreamGroup(stream, name);
  ReadMadeRecords(stream, u"Count", u"VisibilityDesignStandards", u"VisibilityDesignStandard",
                  ReadVisibilityStandardFromStream, [&](DesignStandard_Visibility *record) {
                    // Raised here because ReadVisibilityStandardFromStream is not given the
                    // standard. Only records that were made and read whole get this far.
                    RaiseHighestID(standard, uint32_t(record->ID));
                    AddToLList(record, into);
                    return true;
                  });
  EndReadStreamGroup(stream, name);
  DropVisibilityStandardList(&scratch);
  return stream->Status;
}

int32_t WriteVisibilityStandardToStream(WriteStreamDetails *stream, const char16_t *name,
                                        const DesignStandard_Visibility *record) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!IsVisibilityStandardRecord(record)) return Fail(stream);
  BeginWriteStreamGroup(stream, name);
  // Takes the id from the record's header instead of a constant, since the list may hold either
  // kind and the reader chooses the kind to make by this number.
  WriteLongToStream(stream, u"structID", RecordHeader(record)->StructID);
  WriteLongToStream(stream, u"ID", record->ID);
  WritesCharToStream(stream, u"Name", record->Name);
  WritesCharToStream(stream, u"Notes", record->Notes);
  WriteLongToStream(stream, u"Type", record->Type);
  WriteLongToStream(stream, u"Flags", record->Flags);
  WriteLongToStream(stream, u"LinkedID", record->LinkedID);
  WriteLongToStream(stream, u"ParentID", record->ParentID);
  WriteLongToStream(stream, u"DistanceMethod", record->DistanceMethod);
  WriteLongToStream(stream, u"EquationID", record->EquationID);
  WriteLengthToStream(stream, u"FixedDistance", record->FixedDistance);
  WriteLongToStream(stream, u"TableID", record->TableID);
  WriteLongToStream(stream, u"SpeedMethod", record->SpeedMethod);
  WriteSpeedToStream(stream, u"FixedSpeed", record->FixedSpeed);
  WriteVisibilityPositionToStream(stream, u"Subject", &record->Subject);
  WriteVisibilityPositionToStream(stream, u"Object", &record->Object);
  WriteFieldOfVisionToStream(stream, u"FieldOfVisionNearSide", &record->FieldOfVisionNearSide);
  WriteFieldOfVisionToStream(stream, u"FieldOfVisionOffSide", &record->FieldOfVisionOffSide);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Like the table and equation readers, this one makes its own record: the struct id that decides
// the kind is the first field inside the group. The caller owns `*record` on success and gets null
// on failure.
int32_t ReadVisibilityStandardFromStream(ReadStreamDetails *stream, const char16_t *name,
                                         DesignStandard_Visibility **record) {
  if (record) *record = nullptr;
  if (!Ok(stream->Status)) return stream->Status;
  DesignStandard_Visibility *v = nullptr;
  int32_t structID = 0;
  BeginReadStreamGroup(stream, name);
  ReadLongFromStream(stream, u"structID", &structID);
  void *made = nullptr;
  // NewVisibilityStandard is left to judge the struct id, so one it does not accept is reported as
  // corrupt data. The mask and cast bring the stored 32-bit number back to the header's 16 bits
  // with its sign intact: -5 is 0xFFFFFFFB, the mask gives 0xFFFB, and as int16_t that is -5
  // again.
  if (Ok(stream->Status) &&
      (NewVisibilityStandard(&made, int16_t(structID & 0xFFFF), nullptr, __FILE__, __LINE__) != 1 || !made))
    Corrupt(stream);
  v = static_cast<DesignStandard_Visibility *>(made);
  // Null only when the stream has failed, either before the record was made or through Corrupt
  // just above. The group is still closed below.
  if (v) {
    ReadLongFromStream(stream, u"ID", &v->ID);
    ReadsCharFromStream(stream, u"Name", &v->Name);
    ReadsCharFromStream(stream, u"Notes", &v->Notes);
    ReadLongFromStream(stream, u"Type", &v->Type);
    ReadLongFromStream(stream, u"Flags", &v->Flags);
    ReadLongFromStream(stream, u"LinkedID", &v->LinkedID);
    ReadLongFromStream(stream, u"ParentID", &v->ParentID);
    ReadLongFromStream(stream, u"DistanceMethod", &v->DistanceMethod);
    ReadLongFromStream(stream, u"EquationID", &v->EquationID);
    ReadLengthFromStream(stream, u"FixedDistance", &v->FixedDistance);
    ReadLongFromStream(stream, u"TableID", &v->TableID);
    ReadLongFromStream(stream, u"SpeedMethod", &v->SpeedMethod);
    ReadSpeedFromStream(stream, u"FixedSpeed", &v->FixedSpeed);
    ReadVisibilityPositionFromStream(stream, u"Subject", &v->Subject);
    ReadVisibilityPositionFromStream(stream, u"Object", &v->Object);
    ReadFieldOfVisionFromStream(stream, u"FieldOfVisionNearSide", &v->FieldOfVisionNearSide);
    ReadFieldOfVisionFromStream(stream, u"FieldOfVisionOffSide", &v->FieldOfVisionOffSide);
  }
  EndReadStreamGroup(stream, name);
  // Frees a half-read record after a failure, and a complete one when the caller passed null just
  // to move the stream on.
  if (v && (!Ok(stream->Status) || !record)) {
    FreeVisibilityStandard(v);
    v = nullptr;
  }
  if (record) *record = v;
  return stream->Status;
}

namespace {
using VP = DesignStandard_VisibilityLocation;
// Shared by the position writer and reader, so its order is the stored order. Length tells the two
// how a field is stored: true goes through the length functions with their conversion, false
// through the plain long ones for methods, lane number and symbol.
constexpr struct {
  const char16_t *Key;
  int32_t VP::*Member;
  bool Length;
} kPositionFields[] = {
    {u"PositionMethod", &VP::PositionMethod, false}, {u"LateralMethod", &VP::LateralMethod, false},
    {u"LongitudalMethod", &VP::LongitudalMethod, false}, {u"LaneNumber", &VP::LaneNumber, false},
    {u"LateralOffset", &VP::LateralOffset, true},     {u"LongitudalOffset", &VP::LongitudalOffset, true},
    {u"HeightMethod", &VP::HeightMethod, false},      {u"FixedHeight", &VP::FixedHeight, true},
    {u"FixedHeightMin", &VP::FixedHeightMin, true},   {u"FixedHeightMax", &VP::FixedHeightMax, true},
    {u"Symbol", &VP::Symbol, false},
};
}  // namespace

int32_t WriteVisibilityPositionToStream(WriteStreamDetails *stream, const char16_t *name,
                                        const DesignStandard_VisibilityLocation *position) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!position) return Fail(stream);
  BeginWriteStreamGroup(stream, name);
  // The function is picked anew for each field from its Length flag; the writer and reader make
  // the same choice from the same table.
  for (const auto &f : kPositionFields)
    (f.Length ? WriteLengthToStream : WriteLongToStream)(stream, f.Key, position->*f.Member);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Fills a position that is part of a visibility record, so there is no scratch fallback and null
// fails the stream.
int32_t ReadVisibilityPositionFromStream(ReadStreamDetails *stream, const char16_t *name,
                                         DesignStandard_VisibilityLocation *position) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!position) return Fail(stream);
  BeginReadStreamGroup(stream, name);
  for (const auto &f : kPositionFields)
    (f.Length ? ReadLengthFromStream : ReadLongFromStream)(stream, f.Key, &(position->*f.Member));
  EndReadStreamGroup(stream, name);
  // Makes sure the maximum height is not below the minimum. With a minimum of 1050 and a stored
  // maximum of 0 the maximum becomes 1050; 1050 and 1200 stay as they are. This happens on reading
  // only, and the writer stores both values as it finds them.
  position->FixedHeightMax = std::max(position->FixedHeightMin, position->FixedHeightMax);
  return stream->Status;
}

int32_t WriteFieldOfVisionToStream(WriteStreamDetails *stream, const char16_t *name,
                                   const DesignStandard_VisibilityFieldOfVision *method) {
  if (!Ok(stream->Status)) return stream->Status;
  // The near-side and off-side fields of vision are both stored through this function, one group
  // each under its own name. A missing one fails the stream, as the reader expects both groups.
  if (!method) return Fail(stream);
  BeginWriteStreamGroup(stream, name);
  WriteLongToStream(stream, u"Method", method->Method);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Reads one such group into the caller's struct. On a stream that has already failed it returns
// before touching `method`, which then keeps its earlier value.
int32_t ReadFieldOfVisionFromStream(ReadStreamDetails *stream, const char16_t *name,
                                    DesignStandard_VisibilityFieldOfVision *method) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!method) return Fail(stream);
  BeginReadStreamGroup(stream, name);
  ReadLongFromStream(stream, u"Method", &method->Method);
  EndReadStreamGroup(stream, name);
  return stream->Status;
}
