/*
** The DXF writer: one engine drawing as an ASCII DXF file, in the dialect the drawing's DXFFormat picks
** (0 plain, 1 release 14 "AC1014", 2 and above release 2000 "AC1015"). Engine objects of the external
** kinds are written as the plain entities their walkers draw. Owns the per-call DXFWriteContext and the
** module's DXFHandleSeedCount.
**
** Surprising on purpose:
**   - Two passes run the same writers: the counting pass only issues handles (nothing is formatted or
**     written), so that $HANDSEED, which comes before every handle, can be written in the one output
**     pass. Handles are the decimal numbers 101, 102, ... - all digits, hence valid hexadecimal texts.
**   - Names are made safe for the dialect in a map kept for the call only; the drawing keeps its names.
**   - The file declares ANSI_1252: values are written in Windows-1252, any other character as "\U+"
**     and four hexadecimal digits; names at formats 0 to 3 escape characters above U+00FF the same way
**     (lower-case digits) before that.
**   - The file goes to a temporary file beside the target, renamed over it only when every write, the
**     flush and the close succeeded; otherwise the target stays as it was.
**   - A real is rounded to the drawing's decimals, then written as the shortest fixed text that reads
**     back to that double (std::to_chars), always with a decimal point: 2500123.456789, 0.0.
**   - An explicit colour that no colour index holds exactly goes with its true colour (group 420) at
**     formats 2 and above.
**   - A polyline whose vertices differ in z is a 3D POLYLINE at every format (the plan forms hold one
**     height); a plan one carries its height as the elevation (LWPOLYLINE 38, POLYLINE header z).
**   - Every file holds a "Standard" text style; every style names a font file (its face's .ttf when the
**     drawing has none) and a width factor above 0. $INSUNITS says what a drawing unit is (metres 6).
**   - Every object of the OBJECTS section names its owner (330), so that readers need not mend them.
*/
#pragma once
#include "dwg/DWG_DWGENTS.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>

// Unicode characters of the Windows-1252 bytes 0x80 to 0x9F (0 where the byte is undefined); the
// reader decodes with the same table.
extern const char16_t kCp1252High[32];

// A colour 0x00BBGGRR as DXF's true colour (group 420) 0xRRGGBB, and back: red and blue change places.
constexpr uint32_t DXFSwapRedAndBlue(uint32_t colour) {
  return ((colour >> 16) & 0xFFu) | (colour & 0xFF00u) | ((colour & 0xFFu) << 16);
}

// The state of one WriteDXF call.
struct DXFWriteContext {
  DwgEntityDrawing *Drawing = nullptr;
  FILE *File = nullptr;
  int32_t DecimalPlaces = 3;   // 3..20
  int32_t ProgressTotal = 0;   // entities directly in the world view's list
  int32_t Format = 0;          // copy of DXFFormat
  int32_t LastHandle = 100;    // last handle issued; 100 at the start of each pass
  int32_t Writing = 0;         // 0 in the counting pass, 1 in the writing pass
  int64_t ProgressCount = 0;   // entities visited by the entity-list writer, both passes together
  bool Failed = false;         // a write of the layer failed: the file is abandoned
  std::string Out;             // bytes not yet handed to the file layer
  // The name each block, layer, line type and font has in the file, as its record and every reference
  // write it (made safe, and escaped at formats 0 to 3).
  std::unordered_map<const void *, std::u16string> Names;
};

// Writes drawing to DXFFile. 1 when the file is complete; -1 when it cannot be made or any write, the
// flush, the close or the final rename fails (the temporary file is removed and an existing target
// stays as it was; a target folder that cannot take the file shows no dialog). The drawing's names are
// not changed; every used flag is 0 on return.
int32_t WriteDXF(DwgEntityDrawing *drawing, const char16_t *DXFFile);

// The group writer: code as "%3i", value in Windows-1252 with "\U+XXXX" for other characters, each
// line ended by CR LF. An empty value is left out unless forced. Nothing in the counting pass.
int32_t WriteDXFGroup(DXFWriteContext *context, int32_t code, const char16_t *value, int32_t force);
// When the format is not 0: with advance set the last handle moves on; then it is written as group 5.
int32_t WriteDXFHandle(DXFWriteContext *context, int32_t advance);
// The real rounded to the context's decimals, as the shortest fixed text that reads back to that double,
// into value (at least 400 characters).
char16_t *FormatDXFReal(const DXFWriteContext *context, double real, char16_t *value);
// At formats 0 to 3 a text with characters above U+00FF is copied into result with each of them as
// "\U+" and four lower-case hexadecimal digits, and result returned; otherwise the text itself.
const char16_t *EscapeDXFText(const char16_t *text, int32_t format, std::u16string &result);
// Fills the context's name map for the dialect of its format. Returns 1.
int32_t MakeDXFNamesSafe(DXFWriteContext *context);
// The name of a block, layer, line type or font in the file ("" for null).
const char16_t *DXFName(const DXFWriteContext *context, const void *record);

int32_t WriteDXFHeader(DXFWriteContext *context, DwgEntityView *world);
int32_t WriteDXFClasses(DXFWriteContext *context);
int32_t WriteDXFObjects(DXFWriteContext *context);
int32_t WriteDXFTables(DXFWriteContext *context, DwgEntityView *world);
int32_t WriteDXFBlocks(DXFWriteContext *context);
// Writes the used entities from first on; container is the world view or the block holding them.
int32_t WriteDXFEntityList(DXFWriteContext *context, DwgEntity *container, DwgEntity *first);
// One entity by its kind (nothing for kinds without a DXF form), without progress.
int32_t WriteDXFEntity(DXFWriteContext *context, DwgEntity *container, DwgEntity *entity);

// 2 plus the used line types other than BYLAYER and BYBLOCK.
int32_t CountDXFLineTypes(DXFWriteContext *context);
// 2 plus the used blocks other than *MODEL_SPACE and *PAPER_SPACE.
int32_t CountDXFBlocks(DXFWriteContext *context);
int32_t CountDXFLayers(DXFWriteContext *context);
int32_t CountDXFFonts(DXFWriteContext *context);
