/*
** The stored form of the engine's own drawing model (DwgEntityDrawing): the drawing's settings, its
** tables of line types, layers and fonts, its blocks and views with the entities inside them, and a
** trailer. It is the "DwgDrawing" block of a drawing-model file.
**
** Surprising on purpose:
** - The record is positional: it exists only on the binary buffer back-end, where field names are not
**   stored. Writer and reader name some fields differently ("structID"/"ObjectType", "1" or
**   "0"/"IsCurremt", "LoadedID"/"ID", "Type"/"JunctionType"); the bytes agree by position. A JSON or
**   host-filer stream is refused with -1.
** - References between records are loaded ids: while writing, line types, layers and fonts are numbered
**   1, 2, 3 ... per table as they are written, and every block is numbered before the first block is
**   written (an insert may name a block written after it). The numbers are stored in the records. A
**   table of more than 65,535 records fails the write (-1): 16-bit ids would alias.
** - Reading resolves loaded ids through a table made for that read: the first record with the id wins.
** - A line type's elements are stored last to first; the reader fills them in the same reverse order.
** - Engine entities (900 path, 901 parking row, 902 airport stand, 904 junction: its type, then the
**   junction record; the junction is made through the junction module's CreateJunction slot) are
**   wrapped with a four-byte data length that the container's block functions patch.
** - Sound behaviour beyond the stored form: an unknown tag, an entity outside a block or view and a
**   negative "NumElements" are corrupt data (-1) rather than a read that goes on out of step; at most 10
**   line-type elements are kept of any number read.
**
** Results: 1; -1 bad or incomplete data ("Data is corrupt" in the event log); -16 newer data (text
** 10240; the drawing is left as it was).
*/
#pragma once
#include "db/DB_FileReadCommon.h"
#include "dwg/DWG_DWGENTS.h"

#include <cstdint>
#include <vector>

// The trailer that ends the record.
constexpr int32_t kDwgRecordCheckLongs[4] = {43510, 98565, 12545, 67590};

// The loaded ids of one read: for each table the first record read with each id.
struct DwgLoadedIDTable {
  std::vector<DwgLineType *> LineTypes;
  std::vector<DwgLayer *> Layers;
  std::vector<DwgEntityFont *> Fonts;
  std::vector<DwgEntityBlock *> Blocks;
};

// Writes the record (the name is not written) when the status is 1; the drawing's file date becomes
// today's and its tables receive their loaded ids. Returns the status.
int32_t WriteEntityDrawingToStream(WriteStreamDetails *stream, const char16_t *name, DwgEntityDrawing *drawing);
// Empties the drawing and reads the record into it; the name names only legacy fields. Returns 1, -1
// or -16.
int32_t ReadEntityDrawingFromStream(ReadStreamDetails *stream, const char16_t *name, DwgEntityDrawing *drawing);

// Every entity of a written kind from first on, in list order, as its tag and fields. An engine entity
// without its record fails the stream (-1). Returns the status.
int32_t WriteDwgEntityListToStream(WriteStreamDetails *stream, const char16_t *name, DwgEntity *first);
// The entity attributes: layer id, "Flags" (modes in bits 0-1, 2-3, 4-5; bit 6 ImportedData not 0; bit 7
// a scale off 1.0 by more than 0.00001), colour, line type and weight only with bit 0 clear, the scale
// only with bit 7 set, "ReactorID". Returns the status.
int32_t WriteDwgEntityAttribsToStream(WriteStreamDetails *stream, const char16_t *name, const DwgEntityAttribs *attribs);
// Reads them back by the data version; the layer and line type of a loaded id come from ids (a pointer
// is left as it was when the id names none). Returns the status.
int32_t ReadDwgEntityAttribsFromStream(ReadStreamDetails *stream, const char16_t *name, DwgEntityAttribs *attribs,
                                       const DwgLoadedIDTable *ids);
