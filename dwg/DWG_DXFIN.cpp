/*
** The DXF reader (see DWG_DXFIN.h): lines and groups, value decoding, the section loop, the HEADER
** section, the table records, the completion of the drawing and the closing report.
**
** The file is read in 64 KiB blocks into the context; a line is cut from the block without a call per
** byte. The please-wait dialog is told, and asked about a cancel, only when the whole percentage
** changes.
*/
#include "dwg/DWG_DXFIN.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TEXT.h"
#include "dwg/DWG_DXFOUT.h"
#include "general/GEN_POINTS.h"
#include "general/GEN_VERSION.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinString.h"

#include <iconv.h>
#include <sys/types.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Numbers of the built-in texts that Text() fetches for the please-wait dialog, the read error and
// the parts of the closing report.
constexpr uint32_t kImportingDXFText = 10432;
constexpr uint32_t kReadErrorText = 10450;
constexpr uint32_t kUnsupportedTypesText = 10451;
constexpr uint32_t kExtrudedText = 10452;
constexpr uint32_t kOwnPathsText = 10453;
constexpr uint32_t kImportedText = 10454;
constexpr uint32_t kXrefText = 10665;
constexpr uint32_t kNoEntitiesText = 10667;
constexpr size_t kReadBlockBytes = 1 << 16;
// A line that reaches this many bytes without its end is too long.
constexpr int32_t kTooLongBytes = kDXFLineBytes + 1;
// The report's lists are cut here, as its formatter would cut them.
constexpr size_t kReportListChars = 1024;
// Twice the list cut, so a list of 1024 characters still leaves 1023 characters and the end for
// the words around it.
constexpr int32_t kReportChars = 2048;
constexpr unsigned char CR = 13, LF = 10;

bool IsLineEnd(int32_t b) { return b == CR || b == LF; }

// Overwrites the whole block, so it may be called only when BufferAt has reached BufferEnd; both
// callers test that first. The first call allocates the buffer. A read of zero bytes sets
// FileEnded, and from then on the answer is false without touching the file; a read error that
// delivers no bytes counts as the end too.
bool Refill(DXFReadContext *c) {
  if (c->FileEnded || !c->File) return false;
  if (c->Buffer.empty()) c->Buffer.resize(kReadBlockBytes);
  const size_t n = std::fread(c->Buffer.data(), 1, c->Buffer.size(), c->File);
  c->BufferAt = 0;
  c->BufferEnd = n;
  if (n == 0) c->FileEnded = true;
  return n != 0;
}

// The next byte of the file, or -1 at its end.
int32_t NextByte(DXFReadContext *c) {
  // Equal positions mean that nothing is left in the block. CharactersRead grows only for a byte
  // really taken, since Progress works out the percentage from it.
  if (c->BufferAt == c->BufferEnd && !Refill(c)) return -1;
  ++c->CharactersRead;
  return c->Buffer[c->BufferAt++];
}

// After a line ended by lineEnd: the next byte is kept for the next line when it is the same line end
// again (an empty line) or no line end at all; the other line-end character of a pair is dropped.
void AfterLineEnd(DXFReadContext *c, int32_t lineEnd) {
  // Examples: after CR the LF of a CR LF pair is dropped; after CR a second CR is kept and becomes
  // an empty line; after LF a digit is kept as the first byte of the next line. The kept byte has
  // already been counted in CharactersRead, so GetDXFFileLine takes it without counting again.
  const int32_t b = NextByte(c);
  if (b >= 0 && (b == lineEnd || !IsLineEnd(b))) c->PushBackChar = b;
}

// An empty text passes, as does one of blanks alone. ReadDXFGroup therefore checks for a digit
// itself.
template <typename Char>
bool OnlyBlanksAndDigits(const Char *text, int32_t length) {
  for (int32_t i = 0; i < length; ++i)
    if (text[i] != ' ' && (text[i] < '0' || text[i] > '9')) return false;
  return true;
}

// True when the bytes are valid UTF-8 (shortest forms, no surrogates).
bool IsValidUtf8(const unsigned char *s, size_t n) {
  size_t i = 0;
  while (i < n) {
    uint32_t cp = 0;
    // The step is what the decoder consumed, so the scan moves from character to character and
    // never tests a continuation byte as the start of one.
    const size_t used = DecodeUtf8Char(s + i, n - i, &cp);
    // DecodeUtf8Char answers U+FFFD for a bad byte; a real U+FFFD takes its three bytes.
    if (cp == 0xFFFD && used != 3) return false;
    i += used;
  }
  return true;
}

// The bytes from i on through the code page's converter into the value (after its first i characters,
// plain ASCII): a byte that cannot be converted gives U+FFFD and the conversion goes on after it.
void ConvertValue(DXFReadContext *c, int32_t i) {
  auto cd = static_cast<iconv_t>(c->Converter);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state for every value
  char *in = c->ValueBytes + i;
  size_t inLeft = size_t(c->ValueLength - i);
  char16_t *value = c->Value + i;
  // Room is counted in bytes, with one character kept back for the closing zero: iconv can fill
  // the value only up to its last element, which the final store then uses.
  size_t outLeft = (size_t(kDXFLineChars - 1 - i)) * sizeof(char16_t);
  while (inLeft > 0 && outLeft >= sizeof(char16_t)) {
    char *out = reinterpret_cast<char *>(value);
    const size_t done = iconv(cd, &in, &inLeft, &out, &outLeft);
    value = reinterpret_cast<char16_t *>(out);
    // Any result but -1 means that the rest of the input was consumed. E2BIG means the value is
    // full, and the text is cut there.
    if (done != size_t(-1)) break;
    if (errno == E2BIG) break;
    // EILSEQ or EINVAL (a sequence cut by the line end): one byte is given up.
    *value++ = 0xFFFD;
    // The replacement character is written by hand, so the room is reduced by hand as well. The
    // loop condition guaranteed space for it, and iconv left the input pointer on the byte it
    // refused, so stepping by one always makes progress.
    outLeft -= sizeof(char16_t);
    ++in;
    --inLeft;
  }
  *value = 0;
}

// The value bytes into the context's value, by the decoding rule of the file's code page.
void DecodeValue(DXFReadContext *c) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(c->ValueBytes);
  const int32_t n = c->ValueLength;
  int32_t i = 0;
  // Each ASCII byte gives exactly one character, so index i means the same place in the bytes and
  // in the value. ConvertValue and the Windows-1252 loop both continue from it.
  while (i < n && bytes[i] < 0x80) {
    c->Value[i] = bytes[i];
    ++i;
  }
  if (i == n) {
    c->Value[n] = 0;
    return;
  }
  if (c->CodePage == DXFCODEPAGE_Converted && !c->Utf8File) {
    ConvertValue(c, i);
    return;
  }
  // Under ANSI_1252 a value that is valid UTF-8 as a whole is read as UTF-8: the bytes C3 A9 give
  // one é, not two characters. A lone E9 at the end of a value is not valid UTF-8 and goes to the
  // loop below, which also gives é. The UTF-8 decoder starts again at the first byte and
  // overwrites the ASCII part already stored.
  if (c->CodePage == DXFCODEPAGE_Other || c->Utf8File || IsValidUtf8(bytes, size_t(n))) {
    Utf8ToUtf16Buffer(c->Value, kDXFLineChars, c->ValueBytes);
    return;
  }
  // Windows-1252; its five undefined bytes stand for themselves, as the system's conversion does.
  for (; i < n; ++i) {
    const unsigned char b = bytes[i];
    c->Value[i] = (b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80]) ? kCp1252High[b - 0x80] : char16_t(b);
  }
  c->Value[n] = 0;
}

// With an unknown size (0) there is no percentage, and the dialog is not asked about a cancel
// either. For a file of 200000 bytes the dialog is called about once every 2000 bytes: 50000 bytes
// read give 50000 * 100 / 200000 = 25.
void Progress(DXFReadContext *c) {
  if (c->FileSize <= 0) return;
  int64_t percent = c->CharactersRead * 100 / c->FileSize;
  if (percent > 100) percent = 100;
  if (percent == c->LastPercent) return;
  c->LastPercent = int32_t(percent);
  UpdatePleaseWaitDialog(int32_t(percent));
  // Absent services answer negative codes: only a positive answer is a cancel.
  if (IsPleaseWaitDialogCancelling() > 0) c->Cancelled = true;
}

// The -1 lets a reader fail with one return statement, while the counter stops the section and
// table loops, which test Errors on each round. One error is enough to give up the whole import.
int32_t CountError(DXFReadContext *c) {
  ++c->Errors;
  return -1;
}

// Folds a name for the indexes as WStrICmp compares.
const std::u16string &Folded(DXFReadContext *c, const char16_t *name) {
  // The result refers to the context's single Key buffer, so the next call overwrites it. Use it
  // at once, as the lookups do, or let the map copy it.
  c->Key.assign(name ? name : u"");
  for (char16_t &ch : c->Key) ch = WCharToLower(ch);
  return c->Key;
}

template <typename Record>
Record *FindIn(DXFReadContext *c, std::unordered_map<std::u16string, Record *> &index, const char16_t *name) {
  auto found = index.find(Folded(c, name));
  return found == index.end() ? nullptr : found->second;
}

// Adds a complete record under its name; an earlier record of the same name keeps it.
template <typename Record>
void AddToIndex(DXFReadContext *c, std::unordered_map<std::u16string, Record *> &index, Record *record,
                const sChar *name) {
  // emplace leaves an existing entry untouched, which is what makes the first record of a name
  // win. A record without a name is filed under the empty text.
  index.emplace(Folded(c, name ? sCharPtr(name) : u""), record);
}

// The decoded current value.
struct Decoded {
  // Decoding never lengthens a text, so an array of the line size always suffices. The object
  // usually lives as a temporary: its text must be used or copied within the same statement.
  char16_t text[kDXFLineChars];
  explicit Decoded(const DXFReadContext *c) { DecodeDXFText(c->Value, text); }
};

void SetText(sChar **target, const char16_t *text) { CopyTosChar(SCHAR_TAG, target, text); }
void SetDecoded(const DXFReadContext *c, sChar **target) { SetText(target, Decoded(c).text); }

// ---- HEADER ----------------------------------------------------------------------------------------

// Reads the value group of a header variable: true when it has the expected code (then acted on and
// the next group read by the caller); else the group stays current for the loop to look at.
bool HeaderValue(DXFReadContext *c, int32_t code) {
  // A failed read also gives false, with Errors set, so a caller that simply continues leaves its
  // loop.
  return ReadDXFGroup(c) == 1 && c->Code == code;
}

// $LIMMIN and $LIMMAX: groups 10 and 20 up to the next group 9 or 0 (the group 9 or 0 stays current).
void ReadLimits(DXFReadContext *c, double *x, double *y) {
  while (ReadDXFGroup(c) == 1 && c->Code != 9 && c->Code != 0) {
    // Negative limits become 0, so -5 is stored as 0. A group other than 10 and 20 is evaluated
    // but stored nowhere.
    const double value = std::max(0.0, DXFValueReal(c));
    if (c->Code == 10) *x = value;
    if (c->Code == 20) *y = value;
  }
}

// Each variable is a group 9 with its name, followed by its value groups. A handled variable
// leaves its value group current, and the read at the loop's end moves past it; an unknown
// variable gets there directly, and its values are then skipped as groups other than 9. Branches
// that leave an unexamined group current must use continue, or that group, perhaps the next
// variable's name, would be lost.
void ReadHeaderSection(DXFReadContext *c, DwgEntityView *world) {
  DwgEntityDrawing *d = c->Drawing;
  ReadDXFGroup(c);
  while (!c->Errors && !c->Cancelled && !IsDXFMarker(c, u"ENDSEC")) {
    if (c->Code != 9) {
      ReadDXFGroup(c);
      continue;
    }
    if (IsDXFValue(c, u"$LIMMIN")) {
      ReadLimits(c, &world->LimitsMinX, &world->LimitsMinY);
      continue;
    }
    if (IsDXFValue(c, u"$LIMMAX")) {
      ReadLimits(c, &world->LimitsMaxX, &world->LimitsMaxY);
      continue;
    }
    if (IsDXFValue(c, u"$PDMODE")) {
      if (HeaderValue(c, 70)) d->PointSymbol = DXFValueInt(c);
      else continue;
    } else if (IsDXFValue(c, u"$PDSIZE")) {
      if (HeaderValue(c, 40)) d->PointSize = std::max(0.0, DXFValueReal(c));
      else continue;
    } else if (IsDXFValue(c, u"$ORTHOMODE")) {
      if (HeaderValue(c, 70)) world->OrthoEnabled = DXFValueInt(c) != 0 ? 1 : 0;
      else continue;
    } else if (IsDXFValue(c, u"$CLAYER")) {
      // Only the name can be kept here, because the layers are looked up in an index that the
      // tables section fills. Complete turns it into a layer pointer; the explicit line type below
      // is treated the same way.
      if (HeaderValue(c, 8)) c->CurrentLayerName = Decoded(c).text;
      else continue;
    } else if (IsDXFValue(c, u"$CELTYPE")) {
      if (!HeaderValue(c, 6)) continue;
      std::u16string name = Decoded(c).text;
      // Blanks around the name are removed before the comparison, so " BYLAYER " is still
      // recognised. A value of blanks alone becomes the empty name, which Complete does not look
      // up.
      const size_t first = name.find_first_not_of(u' ');
      const size_t last = name.find_last_not_of(u' ');
      name = first == std::u16string::npos ? u"" : name.substr(first, last - first + 1);
      if (WStrICmp(name.c_str(), u"BYLAYER") == 0) {
        d->Current.LineTypeMode = DWGMODE_ByLayer;
      } else if (WStrICmp(name.c_str(), u"BYBLOCK") == 0) {
        d->Current.LineTypeMode = DWGMODE_ByBlock;
      } else {
        d->Current.LineTypeMode = DWGMODE_Explicit;
        c->CurrentLineTypeName = name;
      }
    } else if (IsDXFValue(c, u"$CECOLOR")) {
      if (!HeaderValue(c, 62)) continue;
      // The value is widened to 64 bits first, because the absolute value of INT32_MIN does not
      // fit 32 bits. Of the results, 256 means by layer and 0 by block; these are modes and must
      // be sorted out before the cast to a pen byte, which would make both 0.
      const int64_t pen = std::llabs(int64_t(DXFValueInt(c)));
      if (pen == 256) {
        d->Current.ColourMode = DWGMODE_ByLayer;
      } else if (pen == 0) {
        d->Current.ColourMode = DWGMODE_ByBlock;
      } else {
        d->Current.ColourMode = DWGMODE_Explicit;
        d->Current.RGB = uint32_t(GetRGBFromVendrakPen(uint8_t(pen)));
      }
    } else if (IsDXFValue(c, u"$CELWEIGHT")) {
      if (!HeaderValue(c, 370)) continue;
      // Group 370 counts hundredths of a millimetre, so 25 is 0.25 mm. The negative values are
      // special codes and must be caught before the cast: as uint16_t, -1 would become a width of
      // 65535.
      const int32_t weight = DXFValueInt(c);
      if (weight == -1) {
        d->Current.LineWeightMode = DWGMODE_ByLayer;
      } else if (weight == -2) {
        d->Current.LineWeightMode = DWGMODE_ByBlock;
      } else if (weight == -3) {
        d->Current.LineWeight = 0;
      } else {
        d->Current.LineWeightMode = DWGMODE_Explicit;
        d->Current.LineWeight = uint16_t(weight);
      }
    } else if (IsDXFValue(c, u"$LTSCALE")) {
      if (HeaderValue(c, 40)) d->LineTypeScaleFactor = float(std::max(0.0, DXFValueReal(c)));
      else continue;
    } else if (IsDXFValue(c, u"$DWGCODEPAGE")) {
      if (!HeaderValue(c, 3)) continue;
      // The value was already decoded when its group was read, so the new code page applies from
      // the next group on.
      SetDXFCodePage(c, c->Value);
    } else if (IsDXFValue(c, u"$ACADVER")) {
      // With the length fixed at 6 and the prefix AC, comparing as text orders the releases
      // correctly: AC1018 sorts before AC1021 and AC1032 after it. Without the length test, a
      // shorter or longer text could sort into the UTF-8 range by chance.
      if (!HeaderValue(c, 1)) continue;
      // AC1021 (release 2007) on, a DXF file is UTF-8.
      c->Utf8File = c->Value[0] == u'A' && c->Value[1] == u'C' && WStrLen(c->Value) == 6 &&
                    WStrICmp(c->Value, u"AC1021") >= 0;
    }
    ReadDXFGroup(c);
  }
}

// ---- TABLES ----------------------------------------------------------------------------------------

void ReadTablesSection(DXFReadContext *c, DwgEntityView *world) {
  ReadDXFGroup(c);
  while (!c->Errors && !c->Cancelled && !IsDXFMarker(c, u"ENDSEC")) {
    if (!IsDXFMarker(c, u"TABLE")) {
      ReadDXFGroup(c);
      continue;
    }
    ReadDXFGroup(c);
    while (!c->Errors && !c->Cancelled && !IsDXFMarker(c, u"ENDTAB")) {
      // The record readers begin with their own marker current and stop on the next group 0, which
      // may already be the next record or ENDTAB. Reading another group after them would skip that
      // record; only an unhandled group needs the read here.
      if (IsDXFMarker(c, u"LTYPE")) ReadDXFLineType(c);
      else if (IsDXFMarker(c, u"STYLE")) ReadDXFStyle(c);
      else if (IsDXFMarker(c, u"LAYER")) ReadDXFLayer(c);
      else if (IsDXFMarker(c, u"VPORT")) ReadDXFVport(c, world);
      else ReadDXFGroup(c);
    }
  }
}

void ReadBlocksSection(DXFReadContext *c) {
  ReadDXFGroup(c);
  while (!c->Errors && !c->Cancelled && !IsDXFMarker(c, u"ENDSEC")) {
    // ReadDXFBlock has to read at least one group before it returns. If it left the same BLOCK
    // marker current without an error, this loop would not end.
    if (IsDXFMarker(c, u"BLOCK")) ReadDXFBlock(c);
    else ReadDXFGroup(c);
  }
}

// ---- Completion ------------------------------------------------------------------------------------

std::u16string Cut(const std::u16string &list) { return list.substr(0, kReportListChars); }

std::u16string Text(uint32_t id, const char16_t *a1 = nullptr, const char16_t *a2 = nullptr) {
  char16_t buffer[kReportChars];
  // The formatter takes the buffer size in bytes, not in characters: 4096 for these 2048
  // characters.
  GetPNCoreString(id, buffer, int32_t(sizeof buffer), a1, a2, nullptr, nullptr);
  return buffer;
}

// A file that gave nothing supported gets only the message about that. Otherwise the parts that
// apply are joined, and the totals are added only when something was lost, changed or is an
// external reference; an import without such findings shows no box.
void ClosingReport(DXFReadContext *c, const std::u16string &xrefs) {
  std::u16string report;
  if (c->Supported == 0) {
    report = Text(kNoEntitiesText);
  } else if (!c->LostKinds.empty() || c->Extruded > 0 || c->OwnPaths > 0 || !xrefs.empty()) {
    std::u16string kinds;
    for (const auto &[kind, count] : c->LostKinds) {
      // The list may pass the limit by the entry that crosses it, and Cut trims it afterwards.
      // Testing before adding keeps the string from growing much beyond what can be shown.
      if (kinds.size() > kReportListChars) break;
      if (!kinds.empty()) kinds += u", ";
      kinds += kind + WFormatString(u" (%i)", count);
    }
    if (!kinds.empty()) report += Text(kUnsupportedTypesText, Cut(kinds).c_str());
    if (c->Extruded > 0) report += Text(kExtrudedText, WFormatString(u"%i", c->Extruded).c_str());
    if (c->OwnPaths > 0) report += Text(kOwnPathsText, WFormatString(u"%i", c->OwnPaths).c_str());
    if (!xrefs.empty()) report += Text(kXrefText, Cut(xrefs).c_str());
    report += Text(kImportedText, WFormatString(u"%i", c->Entities).c_str(),
                   WFormatString(u"%i", c->Lost + c->OwnPaths + c->Extruded).c_str());
  }
  if (!report.empty()) DisplayMsgBoxText(nullptr, report.c_str(), GetProductTitle(false), MB_ICONWARNING, 1);
}

void TraceCounters(const DXFReadContext *c) {
  debugPrintf(u"mlb====>Entities read: %i", c->Entities);
  debugPrintf(u"mlb====>Tables read: %i", c->Tables);
  debugPrintf(u"mlb====>Blocks read: %i", c->Blocks);
  debugPrintf(u"mlb====>Lines read: %i", c->Lines);
  debugPrintf(u"mlb====>Circles read: %i", c->Circles);
  debugPrintf(u"mlb====>Ellipse read: %i", c->Ellipses);
  debugPrintf(u"mlb====>Plines read: %i", c->Polylines);
  debugPrintf(u"mlb====>Arcs read: %i", c->Arcs);
  debugPrintf(u"mlb====>Text read: %i", c->Texts);
  debugPrintf(u"mlb====>Inserts read: %i", c->Inserts);
  debugPrintf(u"mlb====>Points read: %i", c->Points);
}

// Inserts find their blocks by name: the first block of that name in table order. A block the file does
// not define draws nothing there; it is made empty here, so that its inserts stay (and are written), and
// reported.
void ResolveInserts(DXFReadContext *c) {
  std::unordered_map<std::u16string, DwgEntityBlock *> blocks;
  // The index is built from the blocks of the file before any empty one is made, and the first
  // block of a name keeps it.
  for (auto *b = static_cast<DwgEntityBlock *>(c->Drawing->Blocks.Head); b; b = NextRecord(b))
    AddToIndex(c, blocks, b, b->BlockName);
  std::unordered_set<const DwgEntityBlock *> made;
  for (DwgEntityBlockInsert *insert : c->InsertsRead) {
    // An insert that already has its block is left alone.
    if (insert->Block) continue;
    const char16_t *name = insert->BlockName ? sCharPtr(insert->BlockName) : u"";
    insert->Block = FindIn(c, blocks, name);
    // Trace for three inserts of an undefined block DOOR: the first finds nothing, is counted and
    // makes an empty DOOR; the second and third find that block, but it is in the made set, so
    // they are counted too. The report then shows 3, not 1, and only one block was created.
    if (insert->Block && !made.count(insert->Block)) continue;
    CountDXFLost(c, u"INSERT of an undefined block", false);
    // The insert was counted just above. One that found a made block needs no more, and one
    // without a name stays without a block, since there is nothing to call a new block.
    if (insert->Block || !name[0]) continue;
    DwgEntityBlock *block = NewDwgBlock(c->Drawing);
    if (!block) continue;
    CopyTosChar(SCHAR_TAG, &block->BlockName, name);
    AddToIndex(c, blocks, block, block->BlockName);
    made.insert(block);
    // If no block could be created, the insert keeps its null pointer, so code that uses inserts
    // must still allow for one.
    insert->Block = block;
  }
}

// Runs after the last group, also after a cancel, when the names and inserts collected so far can
// be resolved against everything that was read. It closes the file, so nothing may be read through
// the context afterwards.
void Complete(DXFReadContext *c) {
  DwgEntityDrawing *d = c->Drawing;
  std::u16string xrefs;
  for (auto *b = static_cast<DwgEntityBlock *>(d->Blocks.Head); b; b = NextRecord(b)) {
    if (!b->XrefPath || !sCharPtr(b->XrefPath)[0]) continue;
    if (!xrefs.empty()) xrefs += u", ";
    xrefs += sCharPtr(b->XrefPath);
    if (xrefs.size() > kReportListChars) break;
  }
  // Must come before the report: it adds the inserts of undefined blocks to the kinds that the
  // report lists.
  ResolveInserts(c);
  ClosingReport(c, xrefs);
  // A name that is not in the index leaves the current layer as the new drawing has it; the line
  // type below follows the same rule.
  if (!c->CurrentLayerName.empty())
    if (DwgLayer *layer = FindDXFLayer(c, c->CurrentLayerName.c_str())) d->Current.Layer = layer;
  if (!c->CurrentLineTypeName.empty())
    if (DwgLineType *type = FindDXFLineType(c, c->CurrentLineTypeName.c_str())) d->Current.LineType = type;
  std::fclose(c->File);
  c->File = nullptr;
  ResetDWGAttribPointers(d);
}

}  // namespace

// Only the converter is released here. The file and the drawing are not, so each way out of
// ReadDXF has to close the file and either drop the drawing or return it.
DXFReadContext::~DXFReadContext() {
  if (Converter) iconv_close(static_cast<iconv_t>(Converter));
}

// Answers 1 when the code page can be decoded as declared and 0 when it is unknown or has no
// converter on this system. After a 0 the mode is DXFCODEPAGE_Other, and values with bytes above
// 127 are read as UTF-8.
int32_t SetDXFCodePage(DXFReadContext *c, const char16_t *codePage) {
  // The Windows code pages a DXF file may declare, by the C library's names for them.
  static constexpr struct {
    const char16_t *dxf;
    const char *iconv;
  } kCodePages[] = {{u"ANSI_874", "CP874"},   {u"ANSI_932", "CP932"},   {u"ANSI_936", "CP936"},
                    {u"ANSI_949", "CP949"},   {u"ANSI_950", "CP950"},   {u"ANSI_1250", "CP1250"},
                    {u"ANSI_1251", "CP1251"}, {u"ANSI_1253", "CP1253"}, {u"ANSI_1254", "CP1254"},
                    {u"ANSI_1255", "CP1255"}, {u"ANSI_1256", "CP1256"}, {u"ANSI_1257", "CP1257"},
                    {u"ANSI_1258", "CP1258"}};
  // The old converter goes first, so a second $DWGCODEPAGE in a file does not leak it. The pointer
  // is cleared because the ways out below may not open a new one, and the destructor would close
  // the old one again.
  if (c->Converter) iconv_close(static_cast<iconv_t>(c->Converter));
  c->Converter = nullptr;
  if (WStrICmp(codePage, u"ANSI_1252") == 0) {
    c->CodePage = DXFCODEPAGE_Ansi1252;
    return 1;
  }
  c->CodePage = DXFCODEPAGE_Other;
  for (const auto &page : kCodePages) {
    if (WStrICmp(codePage, page.dxf) != 0) continue;
    // The byte order is named because plain UTF-16 may put a byte order mark in front of the text,
    // which would end up in the value.
    const iconv_t cd = iconv_open("UTF-16LE", page.iconv);
    if (cd == iconv_t(-1)) return 0;
    c->Converter = cd;
    // Set only once the converter is open: DecodeValue calls ConvertValue on the strength of this
    // mode alone, without testing the pointer.
    c->CodePage = DXFCODEPAGE_Converted;
    return 1;
  }
  return 0;
}

// With entity false the kind appears in the report's list but not in its total of lost entities.
// An undefined block's insert is such a case, since the insert itself stays in the drawing.
void CountDXFLost(DXFReadContext *c, const char16_t *kind, bool entity) {
  if (entity) ++c->Lost;
  // The kinds are bounded: a file of endless made-up kinds cannot make the report grow with it.
  constexpr size_t kMostKinds = 256;
  // LostIndex maps a kind to its position in LostKinds, which keeps the order of first appearance.
  // The positions stay right because entries are only ever appended. Past the limit a new kind is
  // not listed, but its entities are still in Lost.
  auto found = c->LostIndex.find(kind);
  if (found != c->LostIndex.end()) {
    ++c->LostKinds[found->second].second;
  } else if (c->LostKinds.size() < kMostKinds) {
    // The position must be taken before the append, while the size is still the index of the
    // coming entry.
    c->LostIndex.emplace(kind, c->LostKinds.size());
    c->LostKinds.emplace_back(kind, 1);
  }
}

// ---- Lines and groups --------------------------------------------------------------------------------

void ClearDXFPushBackChar(DXFReadContext *c) { c->PushBackChar = -1; }

// Answers 1 for a line, 0 at the end of the file and -1 for a line that is too long. The bytes
// include the line end, so the caller strips it; bytes needs room for kTooLongBytes and a closing
// zero. A last line without a line end is still a line.
int32_t GetDXFFileLine(DXFReadContext *c, char *bytes, int32_t *length) {
  int32_t n = 0, last;
  if (c->PushBackChar >= 0) {
    last = c->PushBackChar;
    c->PushBackChar = -1;
  } else {
    last = NextByte(c);
    if (last < 0) {
      bytes[0] = 0;
      *length = 0;
      return 0;
    }
  }
  bytes[n++] = char(last);
  if (!IsLineEnd(last)) {
    while (n < kTooLongBytes) {
      if (c->BufferAt == c->BufferEnd && !Refill(c)) break;
      const size_t room = size_t(kTooLongBytes - n);
      // The search stops at the end of the block or of the caller's buffer, whichever is nearer. A
      // line that crosses into the next block is therefore put together over several rounds.
      const size_t available = std::min(c->BufferEnd - c->BufferAt, room);
      const unsigned char *s = c->Buffer.data() + c->BufferAt;
      size_t k = 0;
      while (k < available && s[k] != CR && s[k] != LF) ++k;
      const bool ended = k < available;
      const size_t take = ended ? k + 1 : available;
      std::memcpy(bytes + n, s, take);
      n += int32_t(take);
      c->BufferAt += take;
      c->CharactersRead += int64_t(take);
      last = s[take - 1];
      if (ended) break;
    }
  }
  bytes[n] = 0;
  *length = n;
  // With the limit of 744, a line of 744 bytes and its line end fills all 745 and is accepted,
  // because its last byte is a line end. Only 745 bytes without one are too long. The follow-up
  // byte is looked at only after a real line end.
  if (!IsLineEnd(last)) return n == kTooLongBytes ? -1 : 1;
  AfterLineEnd(c, last);
  return 1;
}

// A group is two lines, a code and a value. It is stored in the context as Code, ValueBytes and
// the decoded Value, replacing the group before. The end of the file counts as an error here, so a
// file without its EOF marker is not imported. Code changes before the value is read, so after a
// failure the two need not belong together.
int32_t ReadDXFGroup(DXFReadContext *c) {
  char line[kTooLongBytes + 1];
  int32_t length = 0;
  if (GetDXFFileLine(c, line, &length) != 1) return CountError(c);
  if (length > 0 && IsLineEnd(static_cast<unsigned char>(line[length - 1]))) --length;
  // A code line needs a digit: one of blanks alone is no code (it would read as 0 and switch loops).
  if (length == 0 || !OnlyBlanksAndDigits(line, length)) return CountError(c);
  int64_t code = 0;
  bool digits = false;
  int32_t i = 0;
  while (i < length && line[i] == ' ') ++i;
  for (; i < length && line[i] >= '0' && line[i] <= '9'; ++i) {
    digits = true;
    // The test before multiplying keeps an endless row of digits from overflowing: a code below
    // INT32_MAX times ten fits easily in 64 bits, and once the limit is reached the number stops
    // growing. The result is cut to INT32_MAX afterwards.
    if (code < INT32_MAX) code = code * 10 + (line[i] - '0');
  }
  if (!digits) return CountError(c);
  c->Code = int32_t(std::min<int64_t>(code, INT32_MAX));

  const int32_t status = GetDXFFileLine(c, line, &length);
  if (status == 0) return CountError(c);
  if (status < 0) {
    // Too long: the first 744 bytes are the value; the rest of the line is read over, its line end
    // taken as any other.
    length = kDXFLineBytes;
    int32_t b;
    do b = NextByte(c);
    while (b >= 0 && !IsLineEnd(b));
    if (b >= 0) AfterLineEnd(c, b);
  } else if (length > 0 && IsLineEnd(static_cast<unsigned char>(line[length - 1]))) {
    --length;
  }
  std::memcpy(c->ValueBytes, line, size_t(length));
  c->ValueBytes[length] = 0;
  c->ValueLength = length;
  DecodeValue(c);
  Progress(c);
  return 1;
}

// Reads at least one group, so it can be called with a group 1001 current. It stops on the next
// record, or on the 1001 that opens another application's data, and leaves that group current.
int32_t SkipDXFExtendedData(DXFReadContext *c) {
  do ReadDXFGroup(c);
  while (!c->Errors && c->Code != 0 && c->Code != 1001);
  return 1;
}

int32_t IsDXFGroupCodeText(const char16_t *text) {
  return text && OnlyBlanksAndDigits(text, int32_t(WStrLen(text))) ? 1 : 0;
}

// The result is never longer than the text, since a sequence of seven or more characters becomes
// one. Example: in \U+00B0 the four digits give 0xB0, the degree sign, and the text moves on by
// seven characters.
char16_t *DecodeDXFText(const char16_t *text, char16_t *result) {
  char16_t *out = result;
  if (!text) text = u"";
  while (*text) {
    if (text[0] == u'\\' && (text[1] == u'U' || text[1] == u'M') && text[2] == u'+') {
      const int32_t width = text[1] == u'U' ? 4 : 5;
      uint32_t number = 0;
      int32_t taken = 0, digits = 0;
      const char16_t *p = text + 3;
      while (taken < width && p[taken]) ++taken;
      for (int32_t i = 0; i < taken; ++i) {
        const char16_t ch = p[i];
        const int32_t v = (ch >= u'0' && ch <= u'9')   ? ch - u'0'
                          : (ch >= u'a' && ch <= u'f') ? ch - u'a' + 10
                          : (ch >= u'A' && ch <= u'F') ? ch - u'A' + 10
                                                       : -1;
        // Reading stops at the first character that is no hexadecimal digit, but all characters
        // taken are passed over: \U+41zz gives A.
        if (v < 0) break;
        number = number * 16 + uint32_t(v);
        ++digits;
      }
      // No digit, or the character 0, would end the text there: such a backslash is copied.
      if (digits > 0 && (number & 0xFFFF) != 0) {
        *out++ = char16_t(number & 0xFFFF);
        text = p + taken;
        continue;
      }
    }
    *out++ = *text++;
  }
  *out = 0;
  return result;
}

// from_chars does not depend on the locale, so the point is always the decimal separator, but it
// accepts neither leading blanks nor a plus, which are skipped first. " +12.50" gives 12.5; text
// that is no number, 1e999 and infinity give 0.
double DXFValueReal(const DXFReadContext *c) {
  const char *p = c->ValueBytes, *end = c->ValueBytes + c->ValueLength;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p < end && *p == '+') ++p;
  double value = 0.0;
  const auto result = std::from_chars(p, end, value);
  if (result.ec != std::errc() || !std::isfinite(value)) return 0.0;
  return value;
}

int32_t DXFValueInt(const DXFReadContext *c) {
  const char *p = c->ValueBytes, *end = c->ValueBytes + c->ValueLength;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p < end && *p == '+') ++p;
  int64_t value = 0;
  const auto result = std::from_chars(p, end, value);
  // On overflow from_chars leaves the value unset, so the sign is read from the text: a 30-digit
  // number gives INT32_MAX, or INT32_MIN with a minus. Smaller excesses such as 9999999999 fit 64
  // bits and are clamped below. Anything after the digits is ignored, so 70.0 gives 70.
  if (result.ec == std::errc::result_out_of_range) return (p < end && *p == '-') ? INT32_MIN : INT32_MAX;
  if (result.ec != std::errc()) return 0;
  return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

bool IsDXFValue(const DXFReadContext *c, const char16_t *text) { return WStrICmp(c->Value, text) == 0; }
bool IsDXFMarker(const DXFReadContext *c, const char16_t *marker) { return c->Code == 0 && IsDXFValue(c, marker); }

DwgLayer *FindDXFLayer(DXFReadContext *c, const char16_t *name) {
  // A shortcut for runs of lookups with the same layer name, which avoids folding and hashing. The
  // comparison is exact, so another spelling of the name goes through the index and finds the same
  // layer. A stored hit stays right because the index never replaces an entry; a miss is not
  // stored.
  if (c->LastLayer && c->LastLayerName == name) return c->LastLayer;
  DwgLayer *layer = FindIn(c, c->LayerIndex, name);
  if (layer) {
    c->LastLayer = layer;
    c->LastLayerName = name;
  }
  return layer;
}
DwgLineType *FindDXFLineType(DXFReadContext *c, const char16_t *name) { return FindIn(c, c->LineTypeIndex, name); }
DwgEntityFont *FindDXFFont(DXFReadContext *c, const char16_t *name) { return FindIn(c, c->FontIndex, name); }
void AddDXFLayerToIndex(DXFReadContext *c, DwgLayer *layer) { AddToIndex(c, c->LayerIndex, layer, layer->LayerName); }
void AddDXFLineTypeToIndex(DXFReadContext *c, DwgLineType *type) {
  AddToIndex(c, c->LineTypeIndex, type, type->LineTypeName);
}

// ---- Table records -----------------------------------------------------------------------------------

int32_t ReadDXFLayer(DXFReadContext *c) {
  DwgLayer *layer = NewDwgLayer(c->Drawing);
  if (!layer) return CountError(c);
  ++c->Tables;
  // The layer starts as plotted but neither on, frozen nor locked. Only a group 62 that is not
  // negative switches it on.
  layer->Flags = DWGLAYER_Plotted;
  int64_t trueColour = -1;  // group 420, which wins over the index as for entities
  c->Code = -1;
  while (ReadDXFGroup(c) == 1 && c->Code != 0) {
    switch (c->Code) {
      case 2: SetDecoded(c, &layer->LayerName); break;
      // The mask keeps 24 bits, so a colour is never negative and -1 stays free to mean that no
      // group 420 came.
      case 420: trueColour = int64_t(uint32_t(DXFValueInt(c)) & 0xFFFFFFu); break;
      case 6: layer->LineType = FindDXFLineType(c, Decoded(c).text); break;
      case 62: {
        const int32_t pen = DXFValueInt(c);
        // A negative index is the colour of a layer that is switched off: -7 stores the colour of
        // pen 7 and leaves the On flag clear.
        layer->RGB = uint32_t(GetRGBFromVendrakPen(uint8_t(std::llabs(int64_t(pen)))));
        if (pen >= 0) layer->Flags |= DWGLAYER_On;
        break;
      }
      case 70: {
        const int32_t flags = DXFValueInt(c);
        layer->StandardFlags = uint32_t(flags);
        if (flags & 1) layer->Flags |= DWGLAYER_Frozen;
        if (flags & 4) layer->Flags |= DWGLAYER_Locked;
        break;
      }
      case 290:
        if (DXFValueInt(c) == 0) layer->Flags &= ~uint32_t(DWGLAYER_Plotted);
        break;
      case 370: {
        const int32_t weight = DXFValueInt(c);
        layer->LineWeight = (weight == -1 || weight == -2 || weight == -3) ? 0 : uint16_t(weight);
        break;
      }
      default: break;
    }
  }
  // Applied after the loop, so it wins whether group 420 came before or after group 62. The file
  // has red in the high byte and the model in the low one: 0xFF8000 becomes 0x0080FF.
  if (trueColour >= 0) layer->RGB = DXFSwapRedAndBlue(uint32_t(trueColour));
  // The index needs the name, which is known only when all groups of the record have been read.
  AddDXFLayerToIndex(c, layer);
  return 1;
}

int32_t ReadDXFLineType(DXFReadContext *c) {
  DwgLineType *type = NewDwgLineType(c->Drawing);
  if (!type) return CountError(c);
  ++c->Tables;
  uint32_t elements = 0;
  c->Code = -1;
  while (ReadDXFGroup(c) == 1 && c->Code != 0) {
    switch (c->Code) {
      case 2: SetDecoded(c, &type->LineTypeName); break;
      case 3: SetDecoded(c, &type->Description); break;
      case 40: type->PatternLength = float(DXFValueReal(c)); break;
      case 49:
        // Further elements are read over, so a long pattern cannot write past the limit.
        if (elements < uint32_t(kDwgLineTypeMaxElements)) type->SubLength[elements++] = float(DXFValueReal(c));
        break;
      case 70: type->StandardFlags = uint32_t(DXFValueInt(c)); break;
      case 72: type->AlignmentCode = uint32_t(DXFValueInt(c)); break;
      case 73: type->NumElements = uint32_t(std::clamp(DXFValueInt(c), 0, kDwgLineTypeMaxElements)); break;
      default: break;
    }
  }
  AddDXFLineTypeToIndex(c, type);
  return 1;
}

int32_t ReadDXFStyle(DXFReadContext *c) {
  DwgEntityFont *font = NewDwgFont(c->Drawing);
  if (!font) return CountError(c);
  ++c->Tables;
  bool ourData = false;  // inside the extended data of "ACAD" or "VENDRAK"
  c->Code = -1;
  while (ReadDXFGroup(c) == 1 && c->Code != 0) {
    switch (c->Code) {
      case 2: SetDecoded(c, &font->FontName); break;
      case 3: SetDecoded(c, &font->VendrakFontFileName); break;
      case 4: SetDecoded(c, &font->VendrakBigFontFileName); break;
      case 40: font->FixedHeight = DXFValueReal(c); break;
      case 41: font->WidthFactor = DXFValueReal(c); break;
      case 50: font->ObliqueAngle = DXFValueReal(c); break;
      case 70: font->StandardFlags = uint32_t(DXFValueInt(c)); break;
      case 71: {
        const int32_t flags = DXFValueInt(c);
        font->Backwards = uint32_t(flags & 2);
        font->UpsideDown = uint32_t(flags & 4);
        break;
      }
      // Each group 1001 names the application that the following extended data belongs to, so the
      // flag is set anew every time. Groups 1000 and 1071 under another name are ignored.
      case 1001: ourData = IsDXFValue(c, u"ACAD") || IsDXFValue(c, u"VENDRAK"); break;
      case 1000:
        if (ourData) SetText(&font->Font, c->Value);
        break;
      case 1071:
        if (ourData) {
          font->VendrakExtendedDataFlags = uint32_t(DXFValueInt(c));
          if (font->VendrakExtendedDataFlags & (1u << 24)) font->Italic = 1;
        }
        break;
      default: break;
    }
  }
  // The record is dropped before it gets into the font index, which would otherwise hold a pointer
  // to a dropped record.
  if (font->StandardFlags & 1) {
    DropDwgEntity(&font->Entity);  // a shape file, not a text style
    return 1;
  }
  if (!font->FontName || !sCharPtr(font->FontName)[0]) SetText(&font->Font, u"Arial");
  AddToIndex(c, c->FontIndex, font, font->FontName);
  return 1;
}

// Writes straight into the given view. With several VPORT records the later ones overwrite the
// earlier, group by group.
int32_t ReadDXFVport(DXFReadContext *c, DwgEntityView *w) {
  ++c->Tables;
  c->Code = -1;
  while (ReadDXFGroup(c) == 1 && c->Code != 0) {
    const double value = DXFValueReal(c);
    switch (c->Code) {
      case 12: w->ViewCenter.x = value; break;
      case 22: w->ViewCenter.y = value; break;
      case 13: w->SnapBase.x = value; break;
      case 23: w->SnapBase.y = value; break;
      // A spacing of 0, which is also what an unreadable number gives, leaves the previous spacing
      // in place.
      case 14: if (value != 0.0) w->SnapSpacingX = value; break;
      case 24: if (value != 0.0) w->SnapSpacingY = value; break;
      case 15: if (value != 0.0) w->GridSpacingX = value; break;
      case 25: if (value != 0.0) w->GridSpacingY = value; break;
      case 40: w->ViewHeight = value; break;
      // Group 41 is the ratio of width to height, so the height from group 40 must have been read
      // before it: a height of 200 and a ratio of 1.5 give a width of 300.
      case 41: w->ViewWidth = value * w->ViewHeight; break;
      case 51: w->ViewTwist = DXFRadians(value); break;
      case 75: w->SnapEnabled = DXFValueInt(c) != 0 ? 1 : 0; break;
      case 76: w->GridEnabled = DXFValueInt(c) != 0 ? 1 : 0; break;
      default: break;
    }
  }
  return 1;
}

// ---- The file ----------------------------------------------------------------------------------------

DwgEntityDrawing *ReadDXF(const char16_t *DXFFile) {
  if (!DXFFile) return nullptr;
  auto context = std::make_unique<DXFReadContext>();
  DXFReadContext *c = context.get();
  ClearDXFPushBackChar(c);
  c->File = _wfopen(DXFFile, u"rb");
  if (!c->File) return nullptr;

  const std::u16string path = DXFFile;
  const size_t slash = path.find_last_of(u"/\\");
  ShowPleaseWaitDialog(nullptr, Text(kImportingDXFText).c_str(),
                       path.c_str() + (slash == std::u16string::npos ? 0 : slash + 1), 100);
  c->Drawing = NewDwgDrawing(0);
  DwgEntityView *world = c->Drawing ? WorldViewPtr(c->Drawing) : nullptr;
  if (!world) {
    DropDwgDrawing(&c->Drawing);
    std::fclose(c->File);
    KillPleaseWaitDialog();
    return nullptr;
  }
  // The size serves only the percentage. If it cannot be found, it is set to 0, which switches
  // Progress off while the import goes on.
  if (fseeko(c->File, 0, SEEK_END) == 0) c->FileSize = int64_t(ftello(c->File));
  if (c->FileSize < 0 || fseeko(c->File, 0, SEEK_SET) != 0) c->FileSize = 0;

  // Code 0 with an empty value matches no marker, so the first round of the loop simply reads the
  // first group.
  c->Value[0] = 0;
  c->Code = 0;
  while (!c->Errors && !c->Cancelled && !IsDXFMarker(c, u"EOF")) {
    if (!IsDXFMarker(c, u"SECTION")) {
      ReadDXFGroup(c);
      continue;
    }
    // The section's name is the group 2 right after the marker. Any other group stays current and
    // the loop looks at it again. A section with a name not handled below is passed over group by
    // group until the next SECTION or EOF.
    if (ReadDXFGroup(c) != 1 || c->Code != 2) continue;
    if (IsDXFValue(c, u"HEADER")) ReadHeaderSection(c, world);
    else if (IsDXFValue(c, u"TABLES")) ReadTablesSection(c, world);
    else if (IsDXFValue(c, u"BLOCKS")) ReadBlocksSection(c);
    else if (IsDXFValue(c, u"ENTITIES")) ReadDXFEntitiesSection(c, world);
  }

  if (c->Errors) {
    DisplayMsgBoxText(nullptr, Text(kReadErrorText, DXFFile).c_str(), GetProductTitle(false), MB_ICONERROR, 1);
    // After a read error nothing of the drawing is kept, however much had been read.
    DropDwgDrawing(&c->Drawing);
    std::fclose(c->File);
    TraceCounters(c);
    KillPleaseWaitDialog();
    return nullptr;
  }
  Complete(c);
  TraceCounters(c);
  KillPleaseWaitDialog();
  return c->Drawing;
}
