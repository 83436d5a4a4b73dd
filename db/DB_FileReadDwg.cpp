/*
** The drawing-model record (see DB_FileReadDwg.h): header, tables, blocks and views with their
** entities, trailer. The legacy rules of older data are the version constants below; the engine
** entities are made through the path engine's slot, so this file needs no link upward to that module.
*/
#include "db/DB_FileReadDwg.h"

#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TEXT.h"
#include "db/DB_FILER.h"
#include "db/DB_FileReadBridges.h"
#include "db/DB_FileReadJunctions.h"
#include "db/DB_FileReadParking.h"
#include "db/DB_FileReadPaths.h"
#include "db/DB_MAIN.h"
#include "drv/DRV_MAIN.h"
#include "drv/DRV_PATH.h"
#include "dwg/DWG_LINETYPE.h"
#include "inc/GlobalVariables.h"
#include "jtn/JTN_MAIN.h"
#include "pbb/PBB_MEMORY.h"
#include "prk/PRK_MEMORY.h"

#include <algorithm>
#include <cmath>

namespace {

using recordstream::Fail;
using recordstream::Ok;
using recordstream::Version;

// Version rules (absolute data version).
constexpr int64_t kLegacyLongsBefore = 701;      // older: one long after the imported-data flags, 19 after the header
// These longs follow the last header field in old data. ReadHeader reads them into nothing, since
// leaving them unread would make ReadItems take the first of them for an item tag.
constexpr int32_t kLegacyTrailingLongs = 19;
constexpr int64_t kDXFFormatRepairVersion = 600;  // exactly this version: a "DXFFormat" other than 0 and 2 is 1
constexpr int64_t kAttribsFieldsBitFrom = 675;    // older: colour, line type and weight follow a set bit 0
constexpr int64_t kPageBorderFrom = 675;          // older views have no "PageBorder"
constexpr int64_t kPaperModeFlagFrom = 88001;     // older views gain 0x20 in "PaperMode"
// Attributes older than this end without the reactor id, so the reader sets 0 instead of taking
// the next two bytes for one.
constexpr int64_t kReactorIDFrom = 92300;

constexpr int32_t kPaperModeLegacyFlag = 0x20;
constexpr uint32_t kTextNewerDrawing = 10240;
constexpr UINT kWarningBox = 48;
constexpr size_t kVersionTextChars = 64;
// Loaded ids are stored as unsigned shorts and 0 means no record, which leaves 1 to 65,535 for the
// records of one table.
constexpr uint32_t kMaxLoadedID = 0xFFFF;
// ReadHeader clamps the stored pen to this upper end, so a stored 40 becomes 15 and a stored -3
// becomes 0.
constexpr int32_t kLastNewLayerPen = 15;

// "Flags" of the entity attributes.
constexpr uint8_t kAttribImported = 0x40;
// Bits 0 to 5 of the flags byte hold three two-bit modes and bit 6 the imported mark, so with this
// bit the byte is full. Another flag would need a new field and a new version rule.
constexpr uint8_t kAttribScaled = 0x80;
constexpr double kScaleTolerance = 0.00001;  // a line-type scale this close to 1.0 is not stored

// Only the binary buffer back-end holds this record.
bool IsBufferStream(const WriteStreamDetails *s) {
  // One callback or the JSON mark is enough to refuse the stream. Writer and reader give some
  // fields different names, for example "LoadedID" and "ID", so the two sides are tied by the
  // order and width of the fields alone.
  return !s->IsJson && !s->WriteLong && !s->WriteShort && !s->WriteDouble && !s->WriteFloat && !s->WriteString &&
         !s->WriteChar;
}
// The same test for the reading side. It must refuse the same back-ends as the writer's overload,
// or a record could be written that cannot be read back the same way.
bool IsBufferStream(const ReadStreamDetails *s) {
  return !s->IsJson && !s->ReadLong && !s->ReadShort && !s->ReadDouble && !s->ReadFloat && !s->ReadString &&
         !s->ReadChar;
}

// A slot of the block whose provider (gone flag) is present, as a function of type Fn; null otherwise.
template <typename Fn>
Fn SlotFunction(uint32_t offset, uint32_t goneFlag) {
  // A missing globals block counts as a missing provider, so callers have a single null test for
  // both cases.
  GlobalVariables *gv = gGlobals;
  if (!gv || GVInt32(gv, goneFlag) != 0) return nullptr;
  // The cast takes the slot's signature on trust. Fn must match the function stored there in
  // parameters and return type, as the compiler cannot check it.
  return reinterpret_cast<Fn>(GVSlot(gv, offset));
}

using CreatePathFn = int32_t (*)(uint8_t, int32_t, double, int32_t, void *, PathHeader **);
using CreateJunctionFn = int32_t (*)(uint8_t, void *, Junction **, int32_t, JunctionStandard *);

// ---- Loaded ids --------------------------------------------------------------------------------------

uint16_t LoadedIDOf(const DwgLineType *r) { return r ? r->Table.LoadedID : 0; }
uint16_t LoadedIDOf(const DwgLayer *r) { return r ? r->Table.LoadedID : 0; }
uint16_t LoadedIDOf(const DwgEntityFont *r) { return r ? r->Table.LoadedID : 0; }
uint16_t LoadedIDOf(const DwgEntityBlock *r) { return r ? r->Table.LoadedID : 0; }

// Builds the reader's map from stored id to new record: the id is the index, and ids that were not
// seen stay null. It is filled while the tables are read and used by FindLoadedID for later
// references.
template <typename T>
void RememberLoadedID(std::vector<T *> *table, uint16_t id, T *record) {
  if (id == 0) return;
  // The table grows to fit the id, not the count of records: id 5 on an empty table gives six
  // slots, 0 to 5. The id is 16 bits wide, so even damaged data cannot ask for more than 65,536
  // slots.
  if (table->size() <= id) table->resize(size_t(id) + 1, nullptr);
  // With a duplicate id the first record keeps the slot. The later one still exists in the
  // drawing, but references by id go to the first.
  if (!(*table)[id]) (*table)[id] = record;
}
// Gives null for id 0, for an id beyond the table and for a gap in it. Callers must allow for
// null, since a stored reference can name a record that was not read.
template <typename T>
T *FindLoadedID(const std::vector<T *> &table, uint16_t id) {
  return id != 0 && id < table.size() ? table[id] : nullptr;
}

// Numbers the records of a table 1, 2, 3 ... in table order; false when there are more than 65,535.
template <typename T>
bool NumberTable(LinkedList *list) {
  // The first pass only counts, so that a table that is too long fails before an id has been
  // changed. With 65,536 records the last step makes n 65,536, which is above the limit.
  uint32_t n = 0;
  for (auto *r = static_cast<T *>(list->Head); r; r = NextRecord(r))
    if (++n > kMaxLoadedID) return false;
  n = 0;
  // The ids are given afresh for each write and need not match the ids the records were loaded
  // with. References are written through LoadedIDOf, so they follow the new numbers.
  for (auto *r = static_cast<T *>(list->Head); r; r = NextRecord(r)) r->Table.LoadedID = uint16_t(++n);
  return true;
}

// ---- Writing -----------------------------------------------------------------------------------------

void WriteCurrentFlag(WriteStreamDetails *stream, bool current) {
  // The flag marks the one record that the drawing's current pointer names. This takes the place
  // of a stored reference, because the header goes out before the tables and the reader has no
  // records to look up at that point.
  WriteCharToStream(stream, current ? u"1" : u"0", current ? 1 : 0);
}

// Writes the drawing's settings in exactly the order ReadHeader takes them. The current layer,
// line type and font are not here, as they travel as flags on their table records. A field added
// here needs a version test in ReadHeader, or older data would be read out of step.
void WriteHeader(WriteStreamDetails *stream, DwgEntityDrawing *d) {
  const DwgEntityAttribs &c = d->Current;
  WriteShortToStream(stream, u"ColourMode", c.ColourMode);
  WriteLongToStream(stream, u"RGB", int32_t(c.RGB));
  WriteShortToStream(stream, u"LineTypeMode", c.LineTypeMode);
  WriteShortToStream(stream, u"LineWeightMode", c.LineWeightMode);
  WriteShortToStream(stream, u"LineWeight", c.LineWeight);
  WriteFloatToStream(stream, u"LineTypeScale", c.LineTypeScale);
  WriteFloatToStream(stream, u"LineTypeScaleFactor", d->LineTypeScaleFactor);
  WriteUnitToStream(stream, u"DrawingUnits", d->DrawingUnits);
  WriteDoubleToStream(stream, u"UnitsPerDrawingUnit", d->UnitsPerDrawingUnit);
  WriteLongToStream(stream, u"AllowEditingOfImportedData", d->AllowEditingOfImportedData);
  WriteLongToStream(stream, u"AllowSelectionOfImportedData", d->AllowSelectionOfImportedData);
  WriteLongToStream(stream, u"DrawImportedDataInSingleColour", d->DrawImportedDataInSingleColour);
  WriteLongToStream(stream, u"DontDrawLineWeights", d->DontDrawLineWeights);
  WriteLongToStream(stream, u"ExportOnlyNonImportedData", d->ExportOnlyNonImportedData);
  WriteLongToStream(stream, u"DXFOutDecimalPlaces", d->DXFOutDecimalPlaces);
  WriteLongToStream(stream, u"DXFFormat", d->DXFFormat);
  WriteLongToStream(stream, u"NewLayerColourPen", d->NewLayerColourPen);
  WriteLongToStream(stream, u"AutoRepeatCreateCmds", d->AutoRepeatCreateCmds);
  WriteLongToStream(stream, u"ReuseLastPoint", d->ReuseLastPoint);
  WriteDoubleToStream(stream, u"PointSize", d->PointSize);
  WriteLongToStream(stream, u"PointSymbol", d->PointSymbol);
  WriteDoubleToStream(stream, u"LastTextHeight", d->LastTextHeight);
  WriteDoubleToStream(stream, u"LastTextAngle", d->LastTextAngle);
}

// The tag is used by ReadItems to choose the reader, and the current flag comes straight after it
// because ReadLineType takes the flag before it makes the record.
void WriteLineType(WriteStreamDetails *stream, DwgEntityDrawing *d, DwgLineType *lt) {
  WriteLongToStream(stream, u"structID", STRUCTID_DwgLineType);
  WriteCurrentFlag(stream, d->Current.LineType == lt);
  WritesCharToStream(stream, u"LineTypeName", lt->LineTypeName);
  WriteShortToStream(stream, u"LoadedID", lt->Table.LoadedID);
  WriteShortToStream(stream, u"ImportedData", lt->Table.ImportedData);
  WritesCharToStream(stream, u"Description", lt->Description);
  WriteFloatToStream(stream, u"PatternLength", lt->PatternLength);
  WriteLongToStream(stream, u"StandardFlags", int32_t(lt->StandardFlags));
  WriteLongToStream(stream, u"AlignmentCode", int32_t(lt->AlignmentCode));
  // The count is cut to the array size before it is written, so that the count and the number of
  // floats that follow agree and the loop does not read past SubLength.
  const uint32_t n = std::min<uint32_t>(lt->NumElements, kDwgLineTypeMaxElements);
  WriteLongToStream(stream, u"NumElements", int32_t(n));
  // The elements go out from last to first: with n = 3 the order is SubLength[2], [1], [0].
  // ReadLineType counts down in the same way, so changing the direction on one side alone would
  // reverse the pattern.
  for (uint32_t i = n; i-- > 0;) WriteFloatToStream(stream, u"SubLength", lt->SubLength[i]);
}

// Stores a layer with its line type as an id. The line types must already be numbered and written,
// since ReadLayer looks the id up at once in what has been read so far.
void WriteLayer(WriteStreamDetails *stream, DwgEntityDrawing *d, DwgLayer *layer) {
  WriteLongToStream(stream, u"structID", STRUCTID_DwgLayer);
  WriteCurrentFlag(stream, d->Current.Layer == layer);
  WritesCharToStream(stream, u"LayerName", layer->LayerName);
  WriteShortToStream(stream, u"LoadedID", layer->Table.LoadedID);
  WriteShortToStream(stream, u"ImportedData", layer->Table.ImportedData);
  WriteLongToStream(stream, u"Flags", int32_t(layer->Flags));
  WriteLongToStream(stream, u"StandardFlags", int32_t(layer->StandardFlags));
  WriteLongToStream(stream, u"RGB", int32_t(layer->RGB));
  WriteShortToStream(stream, u"LineWeight", layer->LineWeight);
  // This second id is the line type's, not the layer's own, and is 0 for a layer without a line
  // type. ReadLayer reads it under the name "ID".
  WriteShortToStream(stream, u"LoadedID", LoadedIDOf(layer->LineType));
}

// Stores a text font record. Its loaded id is what text entities refer to, so fonts have to
// precede the blocks and views that hold the texts.
void WriteFont(WriteStreamDetails *stream, DwgEntityDrawing *d, DwgEntityFont *font) {
  WriteLongToStream(stream, u"structID", STRUCTID_DwgEntityFont);
  WriteCurrentFlag(stream, d->CurrentFont == font);
  WritesCharToStream(stream, u"FontName", font->FontName);
  WriteShortToStream(stream, u"LoadedID", font->Table.LoadedID);
  WriteShortToStream(stream, u"ImportedData", font->Table.ImportedData);
  WritesCharToStream(stream, u"Font", font->Font);
  WritesCharToStream(stream, u"VendrakFontFileName", font->VendrakFontFileName);
  WritesCharToStream(stream, u"VendrakBigFontFileName", font->VendrakBigFontFileName);
  WriteLongToStream(stream, u"StandardFlags", int32_t(font->StandardFlags));
  WriteLongToStream(stream, u"Bold", int32_t(font->Bold));
  WriteLongToStream(stream, u"Italic", int32_t(font->Italic));
  WriteLongToStream(stream, u"UpsideDown", int32_t(font->UpsideDown));
  WriteLongToStream(stream, u"Backwards", int32_t(font->Backwards));
  WriteLongToStream(stream, u"VendrakExtendedDataFlags", int32_t(font->VendrakExtendedDataFlags));
  WriteDoubleToStream(stream, u"ObliqueAngle", font->ObliqueAngle);
  WriteDoubleToStream(stream, u"FixedHeight", font->FixedHeight);
  WriteDoubleToStream(stream, u"WidthFactor", font->WidthFactor);
}

// Writes the block's own fields, then its entities as a run of tagged items closed by a 0. No
// entity count is stored, so the closing 0 is the only thing that tells the reader where the block
// ends.
void WriteBlock(WriteStreamDetails *stream, DwgEntityBlock *block) {
  WriteLongToStream(stream, u"structID", STRUCTID_DwgEntityBlock);
  WritesCharToStream(stream, u"BlockName", block->BlockName);
  WriteShortToStream(stream, u"LoadedID", block->Table.LoadedID);
  WriteShortToStream(stream, u"ImportedData", block->Table.ImportedData);
  WritesCharToStream(stream, u"XrefPath", block->XrefPath);
  WritesCharToStream(stream, u"Description", block->Description);
  WritePointToStream(stream, u"OriginPoint", &block->OriginPoint);
  WriteDwgEntityListToStream(stream, u"Entities", static_cast<DwgEntity *>(block->Entities.Head));
  // ReadItems takes this 0 as the end of the open block. Without it the entities' end would be
  // unknown and the 0 that ends the whole record would close this block instead.
  WriteLongToStream(stream, u"0", 0);
}

// Writes the view's display state, the block it shows, its plot settings and then its entities in
// the same form as a block's. The field order is that of ReadView.
void WriteView(WriteStreamDetails *stream, DwgEntityView *view) {
  WriteLongToStream(stream, u"structID", STRUCTID_DwgEntityView);
  WritesCharToStream(stream, u"ViewName", view->ViewName);
  WritePointToStream(stream, u"ViewCenter", &view->ViewCenter);
  WriteDoubleToStream(stream, u"ViewHeight", view->ViewHeight);
  WriteDoubleToStream(stream, u"ViewTwist", view->ViewTwist);
  WriteLongToStream(stream, u"ObjectSnapModes", int32_t(view->ObjectSnapModes));
  WriteLongToStream(stream, u"OrthoEnabled", int32_t(view->OrthoEnabled));
  WriteLongToStream(stream, u"ShowTabletPoints", int32_t(view->ShowTabletPoints));
  WriteLongToStream(stream, u"SnapEnabled", int32_t(view->SnapEnabled));
  WritePointToStream(stream, u"SnapBase", &view->SnapBase);
  WriteDoubleToStream(stream, u"SnapSpacingX", view->SnapSpacingX);
  WriteDoubleToStream(stream, u"SnapSpacingY", view->SnapSpacingY);
  WriteLongToStream(stream, u"GridEnabled", int32_t(view->GridEnabled));
  WritePointToStream(stream, u"GridBase", &view->GridBase);
  WriteDoubleToStream(stream, u"GridSpacingX", view->GridSpacingX);
  WriteDoubleToStream(stream, u"GridSpacingY", view->GridSpacingY);
  WriteDoubleToStream(stream, u"LimitsMinX", view->LimitsMinX);
  WriteDoubleToStream(stream, u"LimitsMaxX", view->LimitsMaxX);
  WriteDoubleToStream(stream, u"LimitsMinY", view->LimitsMinY);
  WriteDoubleToStream(stream, u"LimitsMaxY", view->LimitsMaxY);
  // The shown block goes out as its loaded id, or 0 when the view shows none. Blocks are written
  // before views, so the reader can resolve the id on the spot.
  WriteShortToStream(stream, view->ShownBlock ? u"LoadedID" : u"0", LoadedIDOf(view->ShownBlock));
  const DwgEntityPlotSettings &p = view->PlotSettings;
  WriteLongToStream(stream, u"PlotMode", p.PlotMode);
  WriteLongToStream(stream, u"PaperMode", p.PaperMode);
  WriteLongToStream(stream, u"PageBorder", p.PageBorder);
  WriteLongToStream(stream, u"PlotScale", p.PlotScale);
  WriteLongToStream(stream, u"PlotLimitsSet", p.PlotLimitsSet);
  WriteDoubleToStream(stream, u"PlotLimitsMinX", p.PlotLimitsMinX);
  WriteDoubleToStream(stream, u"PlotLimitsMinY", p.PlotLimitsMinY);
  WriteDoubleToStream(stream, u"PlotLimitsMaxX", p.PlotLimitsMaxX);
  WriteDoubleToStream(stream, u"PlotLimitsMaxY", p.PlotLimitsMaxY);
  WriteLongToStream(stream, u"TitleFlags", p.TitleFlags);
  WriteLongToStream(stream, u"Date", p.Date);
  // The nine texts share one field name, so their place in this list is all that tells them apart.
  // ReadView has the same list, and the two must be changed together.
  for (const sChar *text : {p.TitleLine1, p.TitleLine2, p.TitleLine3, p.ClientLine1, p.ClientLine2, p.DrawingNo,
                            p.PreparedBy, p.CheckedBy, p.Notes})
    WritesCharToStream(stream, u"TitleText", text);
  WriteDwgEntityListToStream(stream, u"Entities", static_cast<DwgEntity *>(view->Entities.Head));
  WriteLongToStream(stream, u"0", 0);
}

// A junction entity's data: its type, then the junction record.
void WriteJunctionEntity(WriteStreamDetails *stream, Junction *junction) {
  // The type goes ahead of the junction record because ReadJunctionEntity needs it to create the
  // junction before it can read the rest.
  WriteLongToStream(stream, u"Type", junction->Type);
  WriteJunctionDetailsToStream(stream, u"Junction", junction);
}

// An engine entity: attributes, the patched data length, the record.
void WriteExternalEntity(WriteStreamDetails *stream, DwgExternalEntity *entity, uint16_t kind) {
  // An engine entity without its record has nothing to store after the attributes, so the whole
  // write fails here, before the tag goes out, and not with half an entity in the stream.
  if (!entity->MelbrinCadEntity) {
    Fail(stream);
    return;
  }
  const bool path = kind == STRUCTID_DwgEntityOstranePath;
  WriteLongToStream(stream, u"structID", kind);
  WriteDwgEntityAttribsToStream(stream, path ? u"OstranePathAttribs" : u"Attribs", &entity->Attribs);
  // The block opens after the attributes, so the length takes in the engine record but not the
  // attributes. ReadExternalEntity reads that long as "DataLength" at the same place and does not
  // use its value.
  if (Ok(stream->Status)) BeginStreamBlock(stream);
  if (path)
    WritePathDetailsToStream(stream, u"Path", static_cast<PathHeader *>(entity->MelbrinCadEntity));
  else if (kind == STRUCTID_DwgEntityOstraneAirportStand)
    WriteAirportStandToStream(stream, u"AirportStand", static_cast<AirportStand *>(entity->MelbrinCadEntity));
  else if (kind == STRUCTID_DwgEntityOstraneJunction)
    WriteJunctionEntity(stream, static_cast<Junction *>(entity->MelbrinCadEntity));
  else
    WriteParkingRowDetailsToStream(stream, u"Row", static_cast<ParkingRowDetails *>(entity->MelbrinCadEntity));
  EndStreamBlock(stream);
}

// ---- Reading -----------------------------------------------------------------------------------------

// The current flag of a table record (named "IsCurremt" by the reader).
bool ReadCurrentFlag(ReadStreamDetails *stream) {
  // The flag starts at 0 and the status is tested as well, so a failed read does not make the
  // record current.
  uint8_t flag = 0;
  ReadCharFromStream(stream, u"IsCurremt", &flag);
  return Ok(stream->Status) && flag != 0;
}

// Takes the header in the order WriteHeader gives it, with the version rules for older data worked
// in. The name is used just for the legacy longs that are read and thrown away.
void ReadHeader(ReadStreamDetails *stream, const char16_t *name, DwgEntityDrawing *d) {
  DwgEntityAttribs &c = d->Current;
  // The stream reads signed longs and the colour is unsigned, so it passes through a local.
  // Starting from the present colour means the local has a defined value whatever the read does.
  int32_t rgb = int32_t(c.RGB);
  ReadShortFromStream(stream, u"ColourMode", &c.ColourMode);
  ReadLongFromStream(stream, u"RGB", &rgb);
  c.RGB = uint32_t(rgb);
  ReadShortFromStream(stream, u"LineTypeMode", &c.LineTypeMode);
  ReadShortFromStream(stream, u"LineWeightMode", &c.LineWeightMode);
  ReadShortFromStream(stream, u"LineWeight", &c.LineWeight);
  ReadFloatFromStream(stream, u"LineTypeScale", &c.LineTypeScale);
  ReadFloatFromStream(stream, u"LineTypeScaleFactor", &d->LineTypeScaleFactor);
  ReadUnitFromStream(stream, u"DrawingUnits", &d->DrawingUnits);
  ReadDoubleFromStream(stream, u"UnitsPerDrawingUnit", &d->UnitsPerDrawingUnit);
  ReadLongFromStream(stream, u"AllowEditingOfImportedData", &d->AllowEditingOfImportedData);
  ReadLongFromStream(stream, u"AllowSelectionOfImportedData", &d->AllowSelectionOfImportedData);
  ReadLongFromStream(stream, u"DrawImportedDataInSingleColour", &d->DrawImportedDataInSingleColour);
  // For version 700 this is true, so one long is skipped here and 19 more after the last field.
  // For 701 and later neither is read.
  const bool legacy = Version(stream) < kLegacyLongsBefore;
  if (legacy) ReadLongFromStream(stream, name, nullptr);
  ReadLongFromStream(stream, u"DontDrawLineWeights", &d->DontDrawLineWeights);
  ReadLongFromStream(stream, u"ExportOnlyNonImportedData", &d->ExportOnlyNonImportedData);
  ReadLongFromStream(stream, u"DXFOutDecimalPlaces", &d->DXFOutDecimalPlaces);
  ReadLongFromStream(stream, u"DXFFormat", &d->DXFFormat);
  // The repair applies to version 600 alone: a stored 5 becomes 1 there, while 0 and 2 stay as
  // they are. In other versions the stored value is kept.
  if (Version(stream) == kDXFFormatRepairVersion && d->DXFFormat != 0 && d->DXFFormat != 2) d->DXFFormat = 1;
  ReadLongFromStream(stream, u"NewLayerColourPen", &d->NewLayerColourPen);
  // The last pen of the new-layer cycle: 0 (none yet) to 15, as every stored count is read into range.
  d->NewLayerColourPen = std::clamp(d->NewLayerColourPen, 0, kLastNewLayerPen);
  ReadLongFromStream(stream, u"AutoRepeatCreateCmds", &d->AutoRepeatCreateCmds);
  ReadLongFromStream(stream, u"ReuseLastPoint", &d->ReuseLastPoint);
  ReadDoubleFromStream(stream, u"PointSize", &d->PointSize);
  ReadLongFromStream(stream, u"PointSymbol", &d->PointSymbol);
  ReadDoubleFromStream(stream, u"LastTextHeight", &d->LastTextHeight);
  ReadDoubleFromStream(stream, u"LastTextAngle", &d->LastTextAngle);
  if (legacy)
    for (int32_t i = 0; i < kLegacyTrailingLongs; ++i) ReadLongFromStream(stream, name, nullptr);
}

// Bridges an unsigned field to the signed long of the stream. The bits pass through unchanged, so
// a flag word with its top bit set survives the trip. The status is returned, though the callers
// here leave it and test the stream later.
int32_t ReadU32(ReadStreamDetails *stream, const char16_t *name, uint32_t *target) {
  int32_t value = int32_t(*target);
  ReadLongFromStream(stream, name, &value);
  *target = uint32_t(value);
  return stream->Status;
}

// Reads one line type after ReadItems has taken its tag: the current flag, a new record in the
// drawing, the fields and the pattern. The record is put in the id table at the end, so that
// layers and entities read later can find it.
void ReadLineType(ReadStreamDetails *stream, DwgEntityDrawing *d, DwgLoadedIDTable *ids) {
  const bool current = ReadCurrentFlag(stream);
  DwgLineType *lt = NewDwgLineType(d);
  if (!lt) {
    Fail(stream);
    return;
  }
  if (current) d->Current.LineType = lt;
  ReadsCharFromStream(stream, u"LineTypeName", &lt->LineTypeName);
  ReadShortFromStream(stream, u"LoadedID", &lt->Table.LoadedID);
  ReadShortFromStream(stream, u"ImportedData", &lt->Table.ImportedData);
  ReadsCharFromStream(stream, u"Description", &lt->Description);
  ReadFloatFromStream(stream, u"PatternLength", &lt->PatternLength);
  ReadU32(stream, u"StandardFlags", &lt->StandardFlags);
  ReadU32(stream, u"AlignmentCode", &lt->AlignmentCode);
  int32_t n = 0;
  ReadLongFromStream(stream, u"NumElements", &n);
  // The count is tested after the status, so that a failed read is reported as it is and n is not
  // judged or looped on.
  if (!Ok(stream->Status)) return;
  // Every element read is consumed so that the next field stays in step; at most 10 are kept.
  if (n < 0) {
    Fail(stream);
    return;
  }
  lt->NumElements = uint32_t(std::min<int32_t>(n, kDwgLineTypeMaxElements));
  // With a stored count of 12 the loop reads indexes 11 and 10 and drops them, then fills
  // SubLength[9] down to [0]. The status test ends the loop early on short data, so a huge false
  // count does not keep it running.
  for (int32_t i = n; i-- > 0 && Ok(stream->Status);) {
    float value = 0;
    ReadFloatFromStream(stream, u"SubLength", &value);
    if (i < kDwgLineTypeMaxElements) lt->SubLength[i] = value;
  }
  RememberLoadedID(&ids->LineTypes, lt->Table.LoadedID, lt);
}

// Reads a layer and ties it to a line type already in the id table. The current flag is taken
// before the record is made, as it is the next byte after the tag.
void ReadLayer(ReadStreamDetails *stream, DwgEntityDrawing *d, DwgLoadedIDTable *ids) {
  const bool current = ReadCurrentFlag(stream);
  DwgLayer *layer = NewDwgLayer(d);
  if (!layer) {
    Fail(stream);
    return;
  }
  if (current) d->Current.Layer = layer;
  ReadsCharFromStream(stream, u"LayerName", &layer->LayerName);
  ReadShortFromStream(stream, u"LoadedID", &layer->Table.LoadedID);
  ReadShortFromStream(stream, u"ImportedData", &layer->Table.ImportedData);
  ReadU32(stream, u"Flags", &layer->Flags);
  ReadU32(stream, u"StandardFlags", &layer->StandardFlags);
  ReadU32(stream, u"RGB", &layer->RGB);
  ReadShortFromStream(stream, u"LineWeight", &layer->LineWeight);
  uint16_t lineType = 0;
  ReadShortFromStream(stream, u"ID", &lineType);
  // An id of 0 or one that is not known leaves the line type that the new layer was given when it
  // was made, and the read goes on.
  if (DwgLineType *lt = FindLoadedID(ids->LineTypes, lineType)) layer->LineType = lt;
  RememberLoadedID(&ids->Layers, layer->Table.LoadedID, layer);
}

// Reads a font in the order of WriteFont and enters it in the id table for the text entities,
// which come later inside blocks and views.
void ReadFont(ReadStreamDetails *stream, DwgEntityDrawing *d, DwgLoadedIDTable *ids) {
  const bool current = ReadCurrentFlag(stream);
  DwgEntityFont *font = NewDwgFont(d);
  if (!font) {
    Fail(stream);
    return;
  }
  if (current) d->CurrentFont = font;
  ReadsCharFromStream(stream, u"FontName", &font->FontName);
  ReadShortFromStream(stream, u"LoadedID", &font->Table.LoadedID);
  ReadShortFromStream(stream, u"ImportedData", &font->Table.ImportedData);
  ReadsCharFromStream(stream, u"Font", &font->Font);
  ReadsCharFromStream(stream, u"VendrakFontFileName", &font->VendrakFontFileName);
  ReadsCharFromStream(stream, u"VendrakBigFontFileName", &font->VendrakBigFontFileName);
  ReadU32(stream, u"StandardFlags", &font->StandardFlags);
  ReadU32(stream, u"Bold", &font->Bold);
  ReadU32(stream, u"Italic", &font->Italic);
  ReadU32(stream, u"UpsideDown", &font->UpsideDown);
  ReadU32(stream, u"Backwards", &font->Backwards);
  ReadU32(stream, u"VendrakExtendedDataFlags", &font->VendrakExtendedDataFlags);
  ReadDoubleFromStream(stream, u"ObliqueAngle", &font->ObliqueAngle);
  ReadDoubleFromStream(stream, u"FixedHeight", &font->FixedHeight);
  ReadDoubleFromStream(stream, u"WidthFactor", &font->WidthFactor);
  RememberLoadedID(&ids->Fonts, font->Table.LoadedID, font);
}

// Reads the block's own fields and returns the block, with its entities still to come. ReadItems
// then holds it open and adds the entities that follow until the closing 0. Null means that no
// block could be made and the stream has been failed.
DwgEntityBlock *ReadBlock(ReadStreamDetails *stream, DwgEntityDrawing *d, DwgLoadedIDTable *ids) {
  DwgEntityBlock *block = NewDwgBlock(d);
  if (!block) {
    Fail(stream);
    return nullptr;
  }
  ReadsCharFromStream(stream, u"BlockName", &block->BlockName);
  ReadShortFromStream(stream, u"LoadedID", &block->Table.LoadedID);
  ReadShortFromStream(stream, u"ImportedData", &block->Table.ImportedData);
  ReadsCharFromStream(stream, u"XrefPath", &block->XrefPath);
  ReadsCharFromStream(stream, u"Description", &block->Description);
  ReadPointFromStream(stream, u"OriginPoint", &block->OriginPoint);
  // The block is entered before its entities are read. Views need this table for their shown
  // block; block inserts do not look here and just keep the stored id.
  RememberLoadedID(&ids->Blocks, block->Table.LoadedID, block);
  return block;
}

// Reads a view's fields and returns it to ReadItems, which fills it with the entities that follow.
// The id table is const here because views have no loaded id of their own and just look up blocks.
DwgEntityView *ReadView(ReadStreamDetails *stream, DwgEntityDrawing *d, const DwgLoadedIDTable *ids) {
  DwgEntityView *view = NewDwgView(d);
  if (!view) {
    Fail(stream);
    return nullptr;
  }
  ReadsCharFromStream(stream, u"ViewName", &view->ViewName);
  ReadPointFromStream(stream, u"ViewCenter", &view->ViewCenter);
  ReadDoubleFromStream(stream, u"ViewHeight", &view->ViewHeight);
  ReadDoubleFromStream(stream, u"ViewTwist", &view->ViewTwist);
  ReadU32(stream, u"ObjectSnapModes", &view->ObjectSnapModes);
  ReadU32(stream, u"OrthoEnabled", &view->OrthoEnabled);
  ReadU32(stream, u"ShowTabletPoints", &view->ShowTabletPoints);
  ReadU32(stream, u"SnapEnabled", &view->SnapEnabled);
  ReadPointFromStream(stream, u"SnapBase", &view->SnapBase);
  ReadDoubleFromStream(stream, u"SnapSpacingX", &view->SnapSpacingX);
  ReadDoubleFromStream(stream, u"SnapSpacingY", &view->SnapSpacingY);
  ReadU32(stream, u"GridEnabled", &view->GridEnabled);
  ReadPointFromStream(stream, u"GridBase", &view->GridBase);
  ReadDoubleFromStream(stream, u"GridSpacingX", &view->GridSpacingX);
  ReadDoubleFromStream(stream, u"GridSpacingY", &view->GridSpacingY);
  ReadDoubleFromStream(stream, u"LimitsMinX", &view->LimitsMinX);
  ReadDoubleFromStream(stream, u"LimitsMaxX", &view->LimitsMaxX);
  ReadDoubleFromStream(stream, u"LimitsMinY", &view->LimitsMinY);
  ReadDoubleFromStream(stream, u"LimitsMaxY", &view->LimitsMaxY);
  uint16_t block = 0;
  ReadShortFromStream(stream, u"ID", &block);
  // A stored 0 leaves the value the new view was made with, while an id that is not in the table
  // sets the pointer to null. This differs from layers and fonts, where an unknown id leaves the
  // field alone.
  if (block != 0) view->ShownBlock = FindLoadedID(ids->Blocks, block);
  DwgEntityPlotSettings &p = view->PlotSettings;
  ReadLongFromStream(stream, u"PlotMode", &p.PlotMode);
  ReadLongFromStream(stream, u"PaperMode", &p.PaperMode);
  // The flag is added to the stored bits and replaces nothing: a stored 3 becomes 0x23 for version
  // 88000 and stays 3 for 88001.
  if (Version(stream) < kPaperModeFlagFrom) p.PaperMode |= kPaperModeLegacyFlag;
  // In older data the plot scale follows the paper mode directly. Reading a border there would
  // consume the scale and shift the rest of the view.
  if (Version(stream) >= kPageBorderFrom)
    ReadLongFromStream(stream, u"PageBorder", &p.PageBorder);
  else
    p.PageBorder = 0;
  ReadLongFromStream(stream, u"PlotScale", &p.PlotScale);
  ReadLongFromStream(stream, u"PlotLimitsSet", &p.PlotLimitsSet);
  ReadDoubleFromStream(stream, u"PlotLimitsMinX", &p.PlotLimitsMinX);
  ReadDoubleFromStream(stream, u"PlotLimitsMinY", &p.PlotLimitsMinY);
  ReadDoubleFromStream(stream, u"PlotLimitsMaxX", &p.PlotLimitsMaxX);
  ReadDoubleFromStream(stream, u"PlotLimitsMaxY", &p.PlotLimitsMaxY);
  ReadLongFromStream(stream, u"TitleFlags", &p.TitleFlags);
  ReadLongFromStream(stream, u"Date", &p.Date);
  // The addresses are listed in the order in which WriteView lists the texts, because the shared
  // field name gives no other way to match them.
  for (sChar **text : {&p.TitleLine1, &p.TitleLine2, &p.TitleLine3, &p.ClientLine1, &p.ClientLine2, &p.DrawingNo,
                       &p.PreparedBy, &p.CheckedBy, &p.Notes})
    ReadsCharFromStream(stream, u"TitleText", text);
  return view;
}

// A junction entity's data: the junction made by the junction module's slot in the entity's drawing, of
// the stored type, linked both ways and read. A junction that could not be read goes at once.
void ReadJunctionEntity(ReadStreamDetails *stream, DwgExternalEntity *entity) {
  int32_t type = 0;
  ReadLongFromStream(stream, u"JunctionType", &type);
  if (!Ok(stream->Status)) return;
  // The junction is made through the slot, so the module may be absent. In that case the read
  // fails, since without a junction there is nothing to take the stored data.
  auto create = SlotFunction<CreateJunctionFn>(SLOT_CreateJunction, GONE_JTN);
  Junction *junction = nullptr;
  if (!create || (type != JUNCTION_Roundabout && type != JUNCTION_Intersection)) {
    Fail(stream);
    return;
  }
  // The return value is not used; the junction pointer, set to null beforehand, shows whether
  // creation worked.
  create(0, entity->Entity.Drawing, &junction, type, nullptr);
  if (!junction) {
    Fail(stream);
    return;
  }
  entity->MelbrinCadEntity = junction;
  // Both links are set before the record is read, so that reading and dropping find the junction
  // already tied to its entity.
  junction->HostData.WrappingEntity = entity;
  if (ReadJunctionDetailsFromStream(stream, u"Junction", junction) != STREAM_OK) DropJunction(&junction);
}

// An engine entity of tag kind in parent: the record is made in the entity's drawing, linked both ways
// and read.
void ReadExternalEntity(ReadStreamDetails *stream, DwgEntity *parent, uint16_t kind, const DwgLoadedIDTable *ids) {
  // The slot is looked up for each kind but needed for paths alone. Airport stands and parking
  // rows are made by direct calls, and junctions use a slot of their own.
  auto create = SlotFunction<CreatePathFn>(SLOT_CreatePath, GONE_DRV);
  const bool path = kind == STRUCTID_DwgEntityOstranePath;
  // The test comes before the entity is made, so a missing path engine does not leave an empty
  // path entity in the parent.
  if (path && !create) {
    Fail(stream);
    return;
  }
  DwgExternalEntity *entity = NewDwgExternalEntity(parent, kind);
  if (!entity) {
    Fail(stream);
    return;
  }
  ReadDwgEntityAttribsFromStream(stream, path ? u"OstranePathAttribs" : u"Attribs", &entity->Attribs, ids);
  // The length is read to stay in step and then ignored. The record readers find the end by
  // reading their own fields, so a wrong length is not noticed here.
  ReadLongFromStream(stream, u"DataLength", nullptr);
  if (!Ok(stream->Status)) return;
  if (path) {
    PathHeader *record = nullptr;
    // Success needs both the return value 1 and a record. The entity already exists at this point,
    // so on failure it stays in its parent without an engine record.
    if (create(0, 0, 1.0, 0, entity->Entity.Drawing, &record) != 1 || !record) {
      Fail(stream);
      return;
    }
    entity->MelbrinCadEntity = record;
    record->HostData.WrappingEntity = entity;
    // The result is not tested here because a failure stays in the stream's status, which ends the
    // loop in ReadItems. The path remains linked to its entity, unlike a stand or row that could
    // not be read.
    ReadPathDetailsFromStream(stream, u"Path", record);
    return;
  }
  if (kind == STRUCTID_DwgEntityOstraneJunction) {
    ReadJunctionEntity(stream, entity);
    return;
  }
  if (kind == STRUCTID_DwgEntityOstraneAirportStand) {
    AirportStand *stand = nullptr;
    if (CreateAirportStand(0, entity->Entity.Drawing, &stand) != 1 || !stand) {
      Fail(stream);
      return;
    }
    entity->MelbrinCadEntity = stand;
    stand->HostData.WrappingEntity = entity;
    // As a row: a stand that could not be read goes at once, its entity left empty.
    if (ReadAirportStandFromStream(stream, u"AirportStand", stand) != STREAM_OK) {
      // The entity's pointer is cleared first, so that it does not go on naming a stand that has
      // been dropped.
      entity->MelbrinCadEntity = nullptr;
      DropAirportStand(&stand);
    }
    return;
  }
  // The other three kinds have returned above, so what is left is the parking row. A new engine
  // kind needs its own branch before this point, or it would be read as a row.
  ParkingRowDetails *row = nullptr;
  if (CreateParkingRow(0, entity->Entity.Drawing, &row) != 1 || !row) {
    Fail(stream);
    return;
  }
  entity->MelbrinCadEntity = row;
  row->HostData.WrappingEntity = entity;
  // The parking-row kind has no entity functions to drop the row with the drawing: a row that could not
  // be read goes at once (DropParkingRow unlinks it from its entity).
  if (ReadParkingRowDetailsFromStream(stream, u"Row", row) != STREAM_OK) DropParkingRow(&row);
}

// Makes and reads one entity of tag in parent.
void ReadEntity(ReadStreamDetails *stream, DwgEntity *parent, int32_t tag, const DwgLoadedIDTable *ids) {
  // Holds the common part of the new entity. The plain cases set it after creation and break out
  // early when creation gives null, so one test after the switch covers them all.
  DwgEntity *made = nullptr;
  switch (tag) {
    case STRUCTID_DwgEntityBlockInsert: {
      DwgEntityBlockInsert *e = NewDwgBlockInsert(parent);
      if (!e) break;
      made = &e->Entity;
      ReadDwgEntityAttribsFromStream(stream, u"BlockInsertAttribs", &e->Attribs, ids);
      // The id is kept as a number and not resolved here. An insert may name a block that comes
      // later in the table, or the block it lies in, so a lookup at this point could miss.
      ReadShortFromStream(stream, u"LoadedBlockID", &e->LoadedBlockID);
      ReadPointFromStream(stream, u"InsertPoint", &e->InsertPoint);
      ReadDoubleFromStream(stream, u"ScaleX", &e->ScaleX);
      ReadDoubleFromStream(stream, u"ScaleY", &e->ScaleY);
      ReadDoubleFromStream(stream, u"ScaleZ", &e->ScaleZ);
      ReadDoubleFromStream(stream, u"RotationAngleXY", &e->RotationAngleXY);
      break;
    }
    case STRUCTID_DwgEntityCircle: {
      DwgEntityCircle *e = NewDwgCircle(parent);
      if (!e) break;
      made = &e->Entity;
      ReadDwgEntityAttribsFromStream(stream, u"CircleAttribs", &e->Attribs, ids);
      ReadPointFromStream(stream, u"Center", &e->Center);
      ReadDoubleFromStream(stream, u"Radius", &e->Radius);
      break;
    }
    case STRUCTID_DwgEntityArc: {
      DwgEntityArc *e = NewDwgArc(parent);
      if (!e) break;
      made = &e->Entity;
      ReadDwgEntityAttribsFromStream(stream, u"ArcAttribs", &e->Attribs, ids);
      ReadPointFromStream(stream, u"Center", &e->Center);
      ReadDoubleFromStream(stream, u"Radius", &e->Radius);
      ReadDoubleFromStream(stream, u"StartAngle", &e->StartAngle);
      ReadDoubleFromStream(stream, u"EndAngle", &e->EndAngle);
      break;
    }
    case STRUCTID_DwgEntityPoint: {
      DwgEntityPoint *e = NewDwgPoint(parent);
      if (!e) break;
      made = &e->Entity;
      ReadDwgEntityAttribsFromStream(stream, u"PointAttribs", &e->Attribs, ids);
      ReadPointFromStream(stream, u"Center", &e->Center);
      break;
    }
    case STRUCTID_DwgEntityLine: {
      DwgEntityLine *e = NewDwgLine(parent);
      if (!e) break;
      made = &e->Entity;
      ReadDwgEntityAttribsFromStream(stream, u"LineAttribs", &e->Attribs, ids);
      ReadPointFromStream(stream, u"StartPt", &e->StartPt);
      ReadPointFromStream(stream, u"EndPt", &e->EndPt);
      break;
    }
    case STRUCTID_DwgEntityPLine: {
      DwgEntityPLine *e = NewDwgPLine(parent);
      if (!e) break;
      made = &e->Entity;
      ReadDwgEntityAttribsFromStream(stream, u"PLineAttribs", &e->Attribs, ids);
      ReadsPLineFromStream(stream, u"DwgEntityPLine", &e->PLine);
      break;
    }
    case STRUCTID_DwgEntityText: {
      DwgEntityText *e = NewDwgText(parent);
      if (!e) break;
      made = &e->Entity;
      ReadDwgEntityAttribsFromStream(stream, u"TextAttribs", &e->Attribs, ids);
      uint16_t font = 0;
      ReadShortFromStream(stream, u"LoadedID", &font);
      // The font must have been read before this text. If the id is 0 or unknown, the font that
      // the new text was made with stays.
      if (DwgEntityFont *f = FindLoadedID(ids->Fonts, font)) e->Font = f;
      ReadsCharFromStream(stream, u"Text", &e->Text);
      ReadPointFromStream(stream, u"InsertPoint", &e->InsertPoint);
      ReadPointFromStream(stream, u"JustificationPoint", &e->JustificationPoint);
      ReadDoubleFromStream(stream, u"Angle", &e->Angle);
      ReadDoubleFromStream(stream, u"Height", &e->Height);
      ReadDoubleFromStream(stream, u"WidthFactor", &e->WidthFactor);
      ReadU32(stream, u"UpsideDown", &e->UpsideDown);
      ReadU32(stream, u"Backwards", &e->Backwards);
      ReadDoubleFromStream(stream, u"ObliqueAngle", &e->ObliqueAngle);
      ReadU32(stream, u"StandardFlags", &e->StandardFlags);
      ReadU32(stream, u"HorizontalAlignment", &e->HorizontalAlignment);
      ReadU32(stream, u"VerticalAlignment", &e->VerticalAlignment);
      break;
    }
    case STRUCTID_DwgEntityEllipse: {
      DwgEntityEllipse *e = NewDwgEllipse(parent);
      if (!e) break;
      made = &e->Entity;
      ReadDwgEntityAttribsFromStream(stream, u"EllipseAttribs", &e->Attribs, ids);
      ReadPointFromStream(stream, u"Center", &e->Center);
      ReadPointFromStream(stream, u"MajorAxisEndPt", &e->MajorAxisEndPt);
      ReadDoubleFromStream(stream, u"MinorToMajorAxisRatio", &e->MinorToMajorAxisRatio);
      ReadDoubleFromStream(stream, u"StartAngle", &e->StartAngle);
      ReadDoubleFromStream(stream, u"EndAngle", &e->EndAngle);
      break;
    }
    case STRUCTID_DwgEntityOstranePath:
    case STRUCTID_DwgEntityOstraneParkingRow:
    case STRUCTID_DwgEntityOstraneAirportStand:
    case STRUCTID_DwgEntityOstraneJunction:
      // This returns and does not break, because made is still null and the test after the switch
      // would fail a stream that was read correctly. ReadExternalEntity reports its own failures.
      ReadExternalEntity(stream, parent, uint16_t(tag), ids);
      return;
    default:
      // Sound behaviour: a tag of no known kind would leave the rest of the data out of step.
      Fail(stream);
      return;
  }
  // Reached by the plain kinds. A null here means the entity was not created and its data was not
  // consumed, so reading on would take its fields for tags.
  if (!made) Fail(stream);
}

// Tells entity tags from table and container tags. It relies on the tag values from circle to
// ellipse, and from path to junction, lying together. A tag let through here without a case in
// ReadEntity still fails there, so a new kind must be added in both places and in the list writer.
bool IsEntityTag(int32_t tag) {
  return tag == STRUCTID_DwgEntityBlockInsert || (tag >= STRUCTID_DwgEntityCircle && tag <= STRUCTID_DwgEntityEllipse) ||
         (tag >= STRUCTID_DwgEntityOstranePath && tag <= STRUCTID_DwgEntityOstraneJunction);
}

// The item loop: tables, blocks and views with their entities, until the 0 that no container is open
// for.
void ReadItems(ReadStreamDetails *stream, DwgEntityDrawing *d, DwgLoadedIDTable *ids) {
  // The block or view that receives entities, or null between containers. For tags layer, block,
  // line, 0, view, 0, 0 the first 0 closes the block, the second closes the view, and the third
  // finds nothing open and ends the loop.
  DwgEntity *open = nullptr;
  int32_t tag = 0;
  ReadLongFromStream(stream, u"ObjectType", &tag);
  while (Ok(stream->Status)) {
    if (tag == 0) {
      // Leaving here has consumed the final 0, so the stream stands at the check longs that
      // ReadEntityDrawingFromStream reads next.
      if (!open) break;
      open = nullptr;
    } else if (tag == STRUCTID_DwgLineType) {
      ReadLineType(stream, d, ids);
    } else if (tag == STRUCTID_DwgLayer) {
      ReadLayer(stream, d, ids);
    } else if (tag == STRUCTID_DwgEntityFont) {
      ReadFont(stream, d, ids);
    } else if (tag == STRUCTID_DwgEntityBlock) {
      DwgEntityBlock *block = ReadBlock(stream, d, ids);
      // The new block becomes the parent of the entities that follow. If it could not be made, the
      // stream has failed and the loop ends before null is used as a parent.
      open = block ? &block->Entity : nullptr;
    } else if (tag == STRUCTID_DwgEntityView) {
      DwgEntityView *view = ReadView(stream, d, ids);
      open = view ? &view->Entity : nullptr;
    } else if (IsEntityTag(tag) && open) {
      // An entity is accepted only with a container open, since ReadEntity needs a parent to
      // create it in. Otherwise the tag falls to the failure branch.
      ReadEntity(stream, open, tag, ids);
    } else {
      // An unknown tag, or an entity outside every block and view.
      Fail(stream);
    }
    // The tag is reset so that a read that fails does not leave the last one in place. The loop
    // condition then stops on the status, whatever the branch above has done.
    tag = 0;
    ReadLongFromStream(stream, u"ObjectType", &tag);
  }
}

// Turns the version as stored, sign included, into text and shows it in the newer-drawing message.
// The caller sets the status; this function just informs the user.
void ShowNewerDrawingMessage(int32_t version) {
  char16_t text[kVersionTextChars];
  FormatFileVersion(version, text, kVersionTextChars);
  DisplayCoreStringMsgBox(nullptr, kTextNewerDrawing, 0, kWarningBox, text, nullptr);
}

}  // namespace

// ---- Attributes --------------------------------------------------------------------------------------

int32_t WriteDwgEntityAttribsToStream(WriteStreamDetails *stream, const char16_t *, const DwgEntityAttribs *a) {
  if (!Ok(stream->Status)) return stream->Status;
  // The modes are packed two bits apiece, colour lowest: modes 1, 2 and 3 give 1 + 8 + 48 = 57, or
  // 0x39. The masks keep a mode above 3 from spilling into its neighbour's bits.
  uint8_t flags = uint8_t((a->ColourMode & 3) | ((a->LineTypeMode & 3) << 2) | ((a->LineWeightMode & 3) << 4));
  if (a->ImportedData != 0) flags |= kAttribImported;
  // A scale of 1.000005 counts as 1 and is left out, and the reader puts back exactly 1.0. A scale
  // of 1.5 sets the top bit and is stored as a float.
  const bool scaled = std::fabs(double(a->LineTypeScale) - 1.0) > kScaleTolerance;
  if (scaled) flags |= kAttribScaled;
  // The ids here come from the numbering done at the start of WriteEntityDrawingToStream. Without
  // that step a layer would go out under an old id or as 0.
  WriteShortToStream(stream, u"LoadedID", LoadedIDOf(a->Layer));
  WriteCharToStream(stream, u"Flags", flags);
  // Bit 0 is the low bit of the colour mode, so modes 0 and 2 store the three fields and modes 1
  // and 3 leave them out. The colour mode decides for line type and line weight too; their own
  // modes play no part.
  if ((flags & 1) == 0) {
    WriteLongToStream(stream, u"RGB", int32_t(a->RGB));
    WriteShortToStream(stream, u"LoadedID", LoadedIDOf(a->LineType));
    WriteShortToStream(stream, u"LineWeight", a->LineWeight);
  }
  if (scaled) WriteFloatToStream(stream, u"LineTypeScale", a->LineTypeScale);
  return WriteShortToStream(stream, u"ReactorID", a->ReactorID);
}

// Unpacks what WriteDwgEntityAttribsToStream packs and follows the older layouts as well.
// References that cannot be resolved and fields that are not stored leave the values the entity
// was made with, apart from the line-type scale and reactor id, which get fixed defaults.
int32_t ReadDwgEntityAttribsFromStream(ReadStreamDetails *stream, const char16_t *, DwgEntityAttribs *a,
                                       const DwgLoadedIDTable *ids) {
  if (!Ok(stream->Status)) return stream->Status;
  uint16_t layer = 0;
  uint8_t flags = 0;
  ReadShortFromStream(stream, u"LoadedID", &layer);
  ReadCharFromStream(stream, u"Flags", &flags);
  // The flags decide which fields follow, so they must have been read before they are used.
  if (!Ok(stream->Status)) return stream->Status;
  if (DwgLayer *l = FindLoadedID(ids->Layers, layer)) a->Layer = l;
  a->ColourMode = flags & 3;
  // Undoes the packing by shifting back: 0x39 gives colour mode 1, line type mode 2 and line
  // weight mode 3.
  a->LineTypeMode = (flags >> 2) & 3;
  a->LineWeightMode = (flags >> 4) & 3;
  a->ImportedData = (flags & kAttribImported) ? 1 : 0;
  const bool colourBitSet = (flags & 1) != 0;
  // The meaning of bit 0 is turned round at 675. In version 674 the comparison holds when the bit
  // is set, and from 675 on when it is clear. A wrong sense here would read or skip eight bytes
  // too many and shift what follows.
  if (colourBitSet == (Version(stream) < kAttribsFieldsBitFrom)) {
    int32_t rgb = int32_t(a->RGB);
    uint16_t lineType = 0;
    ReadLongFromStream(stream, u"RGB", &rgb);
    ReadShortFromStream(stream, u"LoadedID", &lineType);
    ReadShortFromStream(stream, u"LineWeight", &a->LineWeight);
    a->RGB = uint32_t(rgb);
    if (DwgLineType *lt = FindLoadedID(ids->LineTypes, lineType)) a->LineType = lt;
  }
  if (flags & kAttribScaled)
    ReadFloatFromStream(stream, u"LineTypeScale", &a->LineTypeScale);
  else
    a->LineTypeScale = 1.0f;
  // The writer stores this short without a condition, as it writes current data; the test serves
  // older drawings alone.
  if (Version(stream) >= kReactorIDFrom)
    ReadShortFromStream(stream, u"ReactorID", &a->ReactorID);
  else
    a->ReactorID = 0;
  return stream->Status;
}

// ---- Entity lists ------------------------------------------------------------------------------------

int32_t WriteDwgEntityListToStream(WriteStreamDetails *stream, const char16_t *, DwgEntity *first) {
  // Writes one list in order, each stored entity as its tag, attributes and fields, and stops at
  // the first failure. It writes no count and no end mark, so the caller must add the 0.
  for (DwgEntity *e = first; e && Ok(stream->Status); e = NextRecord(e)) {
    const int32_t tag = e->Header.StructID;
    switch (tag) {
      case STRUCTID_DwgEntityBlockInsert: {
        // This cast and those below rely on the common entity part being the first member of each
        // kind. The tag in the header decides which kind it is, so the two must agree.
        auto *x = reinterpret_cast<DwgEntityBlockInsert *>(e);
        WriteLongToStream(stream, u"structID", tag);
        WriteDwgEntityAttribsToStream(stream, u"BlockInsertAttribs", &x->Attribs);
        // The insert refers to its block by the fresh id, or 0 without a block, and not by the
        // LoadedBlockID that the reader fills, which may date from an earlier load.
        WriteShortToStream(stream, u"LoadedBlockID", LoadedIDOf(x->Block));
        WritePointToStream(stream, u"InsertPoint", &x->InsertPoint);
        WriteDoubleToStream(stream, u"ScaleX", x->ScaleX);
        WriteDoubleToStream(stream, u"ScaleY", x->ScaleY);
        WriteDoubleToStream(stream, u"ScaleZ", x->ScaleZ);
        WriteDoubleToStream(stream, u"RotationAngleXY", x->RotationAngleXY);
        break;
      }
      case STRUCTID_DwgEntityCircle: {
        auto *x = reinterpret_cast<DwgEntityCircle *>(e);
        WriteLongToStream(stream, u"structID", tag);
        WriteDwgEntityAttribsToStream(stream, u"CircleAttribs", &x->Attribs);
        WritePointToStream(stream, u"Center", &x->Center);
        WriteDoubleToStream(stream, u"Radius", x->Radius);
        break;
      }
      case STRUCTID_DwgEntityArc: {
        auto *x = reinterpret_cast<DwgEntityArc *>(e);
        WriteLongToStream(stream, u"structID", tag);
        WriteDwgEntityAttribsToStream(stream, u"ArcAttribs", &x->Attribs);
        WritePointToStream(stream, u"Center", &x->Center);
        WriteDoubleToStream(stream, u"Radius", x->Radius);
        WriteDoubleToStream(stream, u"StartAngle", x->StartAngle);
        WriteDoubleToStream(stream, u"EndAngle", x->EndAngle);
        break;
      }
      case STRUCTID_DwgEntityPoint: {
        auto *x = reinterpret_cast<DwgEntityPoint *>(e);
        WriteLongToStream(stream, u"structID", tag);
        WriteDwgEntityAttribsToStream(stream, u"PointAttribs", &x->Attribs);
        WritePointToStream(stream, u"Center", &x->Center);
        break;
      }
      case STRUCTID_DwgEntityLine: {
        auto *x = reinterpret_cast<DwgEntityLine *>(e);
        WriteLongToStream(stream, u"structID", tag);
        WriteDwgEntityAttribsToStream(stream, u"LineAttribs", &x->Attribs);
        WritePointToStream(stream, u"StartPt", &x->StartPt);
        WritePointToStream(stream, u"EndPt", &x->EndPt);
        break;
      }
      case STRUCTID_DwgEntityPLine: {
        auto *x = reinterpret_cast<DwgEntityPLine *>(e);
        WriteLongToStream(stream, u"structID", tag);
        WriteDwgEntityAttribsToStream(stream, u"PLineAttribs", &x->Attribs);
        WritesPLineToStream(stream, u"DwgEntityPLine", &x->PLine, false);
        break;
      }
      case STRUCTID_DwgEntityText: {
        auto *x = reinterpret_cast<DwgEntityText *>(e);
        WriteLongToStream(stream, u"structID", tag);
        WriteDwgEntityAttribsToStream(stream, u"TextAttribs", &x->Attribs);
        WriteShortToStream(stream, u"LoadedID", LoadedIDOf(x->Font));
        WritesCharToStream(stream, u"Text", x->Text);
        WritePointToStream(stream, u"InsertPoint", &x->InsertPoint);
        WritePointToStream(stream, u"JustificationPoint", &x->JustificationPoint);
        WriteDoubleToStream(stream, u"Angle", x->Angle);
        WriteDoubleToStream(stream, u"Height", x->Height);
        WriteDoubleToStream(stream, u"WidthFactor", x->WidthFactor);
        WriteLongToStream(stream, u"UpsideDown", int32_t(x->UpsideDown));
        WriteLongToStream(stream, u"Backwards", int32_t(x->Backwards));
        WriteDoubleToStream(stream, u"ObliqueAngle", x->ObliqueAngle);
        WriteLongToStream(stream, u"StandardFlags", int32_t(x->StandardFlags));
        WriteLongToStream(stream, u"HorizontalAlignment", int32_t(x->HorizontalAlignment));
        WriteLongToStream(stream, u"VerticalAlignment", int32_t(x->VerticalAlignment));
        break;
      }
      case STRUCTID_DwgEntityEllipse: {
        auto *x = reinterpret_cast<DwgEntityEllipse *>(e);
        WriteLongToStream(stream, u"structID", tag);
        WriteDwgEntityAttribsToStream(stream, u"EllipseAttribs", &x->Attribs);
        WritePointToStream(stream, u"Center", &x->Center);
        WritePointToStream(stream, u"MajorAxisEndPt", &x->MajorAxisEndPt);
        WriteDoubleToStream(stream, u"MinorToMajorAxisRatio", x->MinorToMajorAxisRatio);
        WriteDoubleToStream(stream, u"StartAngle", x->StartAngle);
        WriteDoubleToStream(stream, u"EndAngle", x->EndAngle);
        break;
      }
      case STRUCTID_DwgEntityOstranePath:
      case STRUCTID_DwgEntityOstraneParkingRow:
      case STRUCTID_DwgEntityOstraneAirportStand:
      case STRUCTID_DwgEntityOstraneJunction:
        // The engine kinds share one wrapper type, so the tag is passed along to choose the record
        // writer. The tag itself is written there, after the check that a record exists.
        WriteExternalEntity(stream, reinterpret_cast<DwgExternalEntity *>(e), uint16_t(tag));
        break;
      default:
        break;  // view inserts, proxies, hatches and other kinds are not stored
    }
  }
  return stream->Status;
}

// ---- The record --------------------------------------------------------------------------------------

int32_t WriteEntityDrawingToStream(WriteStreamDetails *stream, const char16_t *, DwgEntityDrawing *d) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!d || !IsBufferStream(stream)) return Fail(stream);
  // All four tables are numbered before anything is written, because references can point across
  // them. A table that is too long therefore fails while the stream is still without this record.
  if (!NumberTable<DwgLineType>(&d->LineTypes) || !NumberTable<DwgLayer>(&d->Layers) ||
      !NumberTable<DwgEntityFont>(&d->Fonts) || !NumberTable<DwgEntityBlock>(&d->Blocks))
    return Fail(stream);
  GlobalVariables *gv = gGlobals;
  // Run mode 2 stores the version with a minus sign. The reader compares the absolute value, so
  // the sign changes none of its version rules.
  const int32_t version = gv && gv->RunMode == 2 ? -kCurrentDataVersion : kCurrentDataVersion;
  stream->DataVersion = version;
  WriteLongToStream(stream, u"DataVersion", version);
  // The date is set in the drawing as well as stored, so writing alters the drawing in memory, as
  // the numbering of its tables does.
  d->FileDate = GetTodaysDwgDate();
  WriteLongToStream(stream, u"FileDate", int32_t(d->FileDate));
  WriteHeader(stream, d);
  // The order of the tables carries the references: layers look up line types, entities look up
  // layers, line types and fonts, and views look up blocks. The reader resolves most ids as it
  // meets them, so moving a table later would lose links without an error.
  for (auto *lt = static_cast<DwgLineType *>(d->LineTypes.Head); lt && Ok(stream->Status); lt = NextRecord(lt))
    WriteLineType(stream, d, lt);
  for (auto *l = static_cast<DwgLayer *>(d->Layers.Head); l && Ok(stream->Status); l = NextRecord(l))
    WriteLayer(stream, d, l);
  for (auto *f = static_cast<DwgEntityFont *>(d->Fonts.Head); f && Ok(stream->Status); f = NextRecord(f))
    WriteFont(stream, d, f);
  for (auto *b = static_cast<DwgEntityBlock *>(d->Blocks.Head); b && Ok(stream->Status); b = NextRecord(b))
    WriteBlock(stream, b);
  for (auto *v = static_cast<DwgEntityView *>(d->Views.Head); v && Ok(stream->Status); v = NextRecord(v))
    WriteView(stream, v);
  // With no block or view open, this 0 tells ReadItems that the items are over.
  WriteLongToStream(stream, u"0", 0);
  // The four check longs close the record. The reader compares against the same array, which shows
  // that it has stayed in step to the very end.
  WriteLongToStream(stream, u"43510", kDwgRecordCheckLongs[0]);
  WriteLongToStream(stream, u"98565", kDwgRecordCheckLongs[1]);
  WriteLongToStream(stream, u"12545", kDwgRecordCheckLongs[2]);
  return WriteLongToStream(stream, u"67590", kDwgRecordCheckLongs[3]);
}

// Replaces the drawing's contents with the stored record: version check, clearing, header, items,
// then the check longs. On success it returns STREAM_OK; a failure after the clearing leaves the
// drawing with whatever had been read by then.
int32_t ReadEntityDrawingFromStream(ReadStreamDetails *stream, const char16_t *name, DwgEntityDrawing *d) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!d || !IsBufferStream(stream)) return Fail(stream);
  int32_t version = 0;
  ReadLongFromStream(stream, u"DataVersion", &version);
  if (!Ok(stream->Status)) return stream->Status;
  // Must be set before the first use of Version(stream), as the version rules in the readers below
  // depend on it.
  stream->DataVersion = version;
  // Newer data is refused before the drawing is cleared, so in this case the caller's drawing
  // keeps its contents.
  if (Version(stream) > kCurrentDataVersion) {
    ShowNewerDrawingMessage(version);
    return stream->Status = STREAM_NewerData;
  }
  // The old records go before the new ones are made, or the two sets would mix in the same tables.
  DropDwgDrawingData(d);
  ReadU32(stream, u"FileDate", &d->FileDate);
  ReadHeader(stream, name, d);
  DwgLoadedIDTable ids;
  // Making the layers read moves the drawing's pen cycle on; the drawing keeps the pen it was stored
  // with, so that reading a drawing does not change what it holds.
  const int32_t pen = d->NewLayerColourPen;
  ReadItems(stream, d, &ids);
  d->NewLayerColourPen = pen;
  // Runs after a failed read too, so that a drawing read in part goes through the same step as a
  // complete one.
  ResetDWGAttribPointers(d);
  // The check longs are read only if the items went well, because after a failure the stream
  // position means nothing. Both failures come together in the log entry below.
  if (Ok(stream->Status) && ReadCheckLongsFromStream(stream, kDwgRecordCheckLongs) == STREAM_OK) return STREAM_OK;
  EventLog(__FILE__, __LINE__, u"Data is corrupt", nullptr, nullptr, nullptr);
  return stream->Status;
}
