/*
** The DXF reader: an ASCII DXF file, ours in any dialect or another program's, read into a new engine
** drawing - header variables, the LAYER, LTYPE, STYLE and VPORT table records, the blocks with their
** entities and the entities of the ENTITIES section - with the closing report. Owns the per-call
** DXFReadContext; DWG_DXFIN.cpp reads the file, the sections, the header and the tables,
** DWG_DXFIN_Entities.cpp the blocks and the entity records.
**
** Surprising on purpose:
**   - No module-level state: the read-ahead character and the input buffer live in the context, so two
**     reads never share them.
**   - A line ends at CR LF, LF CR, CR alone or LF alone; a doubled CR or LF gives an empty line. A value
**     line over 744 bytes keeps its first 744 bytes and the stream stays in step.
**   - A code line holds only blanks and digits, at least one digit ("-1" is an error, "  8" is code 8).
**   - Values keep their blanks. A file of release 2007 or later ($ACADVER AC1021 on) is UTF-8 whatever it
**     declares. In an older file that declares one of the Windows code pages ANSI_874, 932, 936, 949,
**     950 or 1250 to 1258 other than 1252, every value is decoded from that code page through the C
**     library's iconv (U+FFFD for a byte it cannot convert). Otherwise a value that is valid UTF-8 is read
**     as UTF-8; any other as Windows-1252 when the file declares ANSI_1252 or no code page (our own
**     format-0 files declare none), else as UTF-8 with U+FFFD for the bad bytes. "\U+xxxx" and
**     "\M+nxxxx" are decoded in names and texts.
**   - Markers ("EOF", "ENDSEC", "ENDTAB", "ENDBLK", "VERTEX", "SEQEND") count only as the value of a group
**     0, section names only as the group 2 after 0 "SECTION": a text or a layer may be called so.
**   - Only model space is read: entities of paper space (67 = 1) and VIEWPORT entities in the ENTITIES
**     section are read over and reported; reading goes on to the section's end.
**   - An entity on a layer that the LAYER table does not hold (minimal files have no table) makes that
**     layer with the defaults every CAD program gives it: colour 7, line type CONTINUOUS.
**   - The closing report counts what was lost, by kind: records of kinds not read (also inside blocks,
**     attributes after an INSERT among them), paper-space entities, invisible entities, widths and
**     thicknesses (the drawing model has none), polylines left without a vertex, inserts of blocks the file
**     does not define (each such block is made empty, so that its inserts stay) and entities dropped for
**     their extrusion. SEQEND and VERTEX are parts of their polyline, not entities.
**   - An array insert (MINSERT) becomes one insert per copy, as many as a read allows in all.
**   - A true colour (group 420) wins over the colour index, as in the programs that write it.
**   - Names that entities refer to are found through per-read indexes with FindDwg*'s result: the first
**     record of that name, case folded, in table order among the records read so far.
**   - Angles in degrees become radians, except the ELLIPSE parameters, which are read as they stand.
**     Entities in the extrusion direction (0, 0, -1) are mirrored into plan; other directions are dropped.
**     A direction counts as plan within a small relative tolerance (turned drawings leave 1e-16 there).
*/
#pragma once
#include "dwg/DWG_DWGENTS.h"
#include "general/GEN_POINTS.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Room of a line or value in characters: at most 744 bytes before the line end, the end and a zero.
constexpr int32_t kDXFLineChars = 750;
// Bytes a line may hold before its line end.
constexpr int32_t kDXFLineBytes = 744;

// How values that are not valid UTF-8 are decoded: Converted through the context's Converter.
enum DXFCodePage : int32_t {
  DXFCODEPAGE_None = 0,
  DXFCODEPAGE_Ansi1252 = 1,
  DXFCODEPAGE_Other = 2,
  DXFCODEPAGE_Converted = 3
};

// The state of one ReadDXF call.
struct DXFReadContext {
  DwgEntityDrawing *Drawing = nullptr;
  FILE *File = nullptr;
  char16_t Value[kDXFLineChars] = {};  // the value of the current group
  int32_t Code = 0;                    // the current group code; -1 while a record reader has read none
  int32_t Errors = 0;                  // format errors met; any non-zero value stops every loop
  int64_t CharactersRead = 0;          // bytes taken from the file (progress numerator)
  int64_t FileSize = 0;                // progress denominator; 0 gives no progress
  int32_t LastPercent = -1;            // the last whole percentage told to the please-wait dialog
  bool Cancelled = false;              // the please-wait dialog reported a cancel
  // Counters: table records, blocks, kinds, and every entity record read (also inside blocks).
  int32_t Tables = 0, Blocks = 0, Lines = 0, Circles = 0, Ellipses = 0, Polylines = 0, Arcs = 0, Texts = 0,
          Inserts = 0, Points = 0, Entities = 0;
  int32_t Supported = 0;    // model-space entity records of the kinds read, met in the ENTITIES section
  int32_t OwnPaths = 0;     // the program's own path entities met there
  int32_t Extruded = 0;     // entities dropped for their extrusion direction
  std::u16string CurrentLayerName, CurrentLineTypeName;  // $CLAYER and $CELTYPE, decoded
  // What was lost, by kind, in the order first met, with the number of each; Lost counts the entities
  // among them.
  std::vector<std::pair<std::u16string, int32_t>> LostKinds;
  std::unordered_map<std::u16string, size_t> LostIndex;
  int32_t Lost = 0;
  bool PaperSpace = false;  // the entity being read lies in paper space (group 67)
  bool WidthSeen = false;   // the polyline being read has a width other than 0
  bool ThicknessSeen = false;  // the entity being read has a thickness other than 0 (group 39)
  bool Invisible = false;      // the entity being read is invisible (group 60 = 1)
  int64_t TrueColour = -1;     // the entity's true colour 0xRRGGBB (group 420), -1 none
  int64_t ArrayCopies = 0;     // copies made of array inserts (MINSERT) so far
  int32_t CodePage = DXFCODEPAGE_None;  // from $DWGCODEPAGE
  bool Utf8File = false;                // $ACADVER AC1021 or later: every value is UTF-8
  void *Converter = nullptr;            // the iconv descriptor of a Converted code page

  DXFReadContext() = default;
  DXFReadContext(const DXFReadContext &) = delete;
  DXFReadContext &operator=(const DXFReadContext &) = delete;
  ~DXFReadContext();

  // The input, read in blocks.
  std::vector<unsigned char> Buffer;
  size_t BufferAt = 0, BufferEnd = 0;
  bool FileEnded = false;
  int32_t PushBackChar = -1;  // the byte read ahead of the next line (-1 none)
  // The current value line as read (without its line end), for numbers.
  char ValueBytes[kDXFLineBytes + 1] = {};
  int32_t ValueLength = 0;

  // Per-read name indexes (case-folded name -> first record of that name in table order).
  std::unordered_map<std::u16string, DwgLayer *> LayerIndex;
  std::unordered_map<std::u16string, DwgLineType *> LineTypeIndex;
  std::unordered_map<std::u16string, DwgEntityFont *> FontIndex;
  std::u16string Key;  // reused for look-ups
  DwgLayer *LastLayer = nullptr;  // the last layer found and the name it was found by
  std::u16string LastLayerName;
  std::vector<DwgEntityBlockInsert *> InsertsRead;  // inserts kept, resolved by block name at the end
};

// Reads DXFFile into a new drawing that the caller owns (DropDwgDrawing). Null, without a message, when
// the file cannot be opened; null after message 10450 (stop icon) when it holds a format error. A
// cancel in the please-wait dialog returns what was read so far. Slot 5096.
DwgEntityDrawing *ReadDXF(const char16_t *DXFFile);

// Reads one line into bytes (at least kDXFLineBytes + 2), the line end kept, its length in *length: 1
// with a line, 0 at the end of the file (empty line), -1 when 745 bytes came without a line end (the
// 745 are in bytes).
int32_t GetDXFFileLine(DXFReadContext *context, char *bytes, int32_t *length);
// Reads the next group (code line and value line) into the context: 1, or -1 when this call met an
// error (counted in Errors).
int32_t ReadDXFGroup(DXFReadContext *context);
// Reads groups until a group 0 or the next group 1001 (or an error). Returns 1.
int32_t SkipDXFExtendedData(DXFReadContext *context);
// Forgets the character read ahead.
void ClearDXFPushBackChar(DXFReadContext *context);
// 1 when text holds only blanks and digits (an empty text included), else 0.
int32_t IsDXFGroupCodeText(const char16_t *text);
// The text with its "\U+xxxx" and "\M+nxxxx" escapes decoded into result (at least as long as text);
// returns result.
char16_t *DecodeDXFText(const char16_t *text, char16_t *result);

// The current value as a number: blanks before it are skipped; a value that is no number, or not a
// finite one, gives 0. Integers are clamped to the 32-bit range.
double DXFValueReal(const DXFReadContext *context);
int32_t DXFValueInt(const DXFReadContext *context);
// True when the current value is text (case-insensitive), whatever the group code.
bool IsDXFValue(const DXFReadContext *context, const char16_t *text);
// True when the current group is a group 0 whose value is marker (case-insensitive).
bool IsDXFMarker(const DXFReadContext *context, const char16_t *marker);
// Degrees, as DXF writes angles, in radians.
inline double DXFRadians(double degrees) { return degrees * GEN_PI / 180.0; }
// The record of a name read so far through the per-read indexes (decoded name, case-insensitive); null
// when none. Records are added with AddDXF*ToIndex once complete.
DwgLayer *FindDXFLayer(DXFReadContext *context, const char16_t *name);
DwgLineType *FindDXFLineType(DXFReadContext *context, const char16_t *name);
DwgEntityFont *FindDXFFont(DXFReadContext *context, const char16_t *name);
// Adds a complete layer or line type to the per-read index under its name.
void AddDXFLayerToIndex(DXFReadContext *context, DwgLayer *layer);
void AddDXFLineTypeToIndex(DXFReadContext *context, DwgLineType *type);

// Table records; each is entered with the record's group 0 current and returns 1 with the next group 0
// current (or after an error).
int32_t ReadDXFLayer(DXFReadContext *context);
int32_t ReadDXFLineType(DXFReadContext *context);
int32_t ReadDXFStyle(DXFReadContext *context);
int32_t ReadDXFVport(DXFReadContext *context, DwgEntityView *world);

// ---- Blocks and entities (DWG_DXFIN_Entities.cpp) ----------------------------------------------------

// Entered with the group 0 "BLOCK" current: makes the block and reads up to its "ENDBLK". Returns 1.
int32_t ReadDXFBlock(DXFReadContext *context);
// The ENTITIES section, entered with its group 2 current; returns with its "ENDSEC" current (or after an
// error or a cancel).
int32_t ReadDXFEntitiesSection(DXFReadContext *context, DwgEntityView *world);
// The entity readers: entered with the entity's group 0 current, the container being the world view or
// the block; each returns 1 and leaves the next group 0 (or a group 1001) current. ReadDXFPolyline
// returns 0 for a polygon or polyface mesh, or a polyline without a vertex, which it reads over without
// keeping and counts as lost (unless it lies on the paper-space sheet).
int32_t ReadDXFLine(DXFReadContext *context, DwgEntity *container);
int32_t ReadDXFPoint(DXFReadContext *context, DwgEntity *container);
int32_t ReadDXFCircle(DXFReadContext *context, DwgEntity *container);
int32_t ReadDXFArc(DXFReadContext *context, DwgEntity *container);
int32_t ReadDXFEllipse(DXFReadContext *context, DwgEntity *container);
int32_t ReadDXFLwPolyline(DXFReadContext *context, DwgEntity *container);
int32_t ReadDXFPolyline(DXFReadContext *context, DwgEntity *container);
int32_t ReadDXFText(DXFReadContext *context, DwgEntity *container);
int32_t ReadDXFInsert(DXFReadContext *context, DwgEntity *container);
// Applies a group 370 value: -1 by layer, -2 by block, -3 explicit 0, else explicit that weight.
void SetDXFLineWeight(DwgEntityAttribs *attribs, int32_t value);
// Counts one lost item of the kind for the closing report; a part of an entity kept (its width) is listed
// without adding to the entities lost.
void CountDXFLost(DXFReadContext *context, const char16_t *kind, bool entity = true);
// Sets the code page from a $DWGCODEPAGE value (ANSI_1251, ...): 1 when known, else 0 (values then
// decode as UTF-8).
int32_t SetDXFCodePage(DXFReadContext *context, const char16_t *codePage);
