/*
** The DXF writer (see DWG_DXFOUT.h): the document frame, header, classes and objects, the tables, the
** blocks and the entities.
**
** Output is gathered in the context and handed to the file layer in large pieces; the counting pass
** returns from every group at once, so it costs no formatting. The writer's mutex guards only
** DXFHandleSeedCount.
*/
#include "dwg/DWG_DXFOUT.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "dwg/DWG_EXPLODE.h"
#include "dwg/DWG_LINETYPE.h"
#include "dwg/DWG_MAIN.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_POINTS.h"
#include "general/GEN_TEXT.h"
#include "general/GEN_FILES.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

// Unicode characters of Windows-1252 bytes 0x80 to 0x9F (0 where the byte is undefined).
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

namespace {

std::mutex gHandleSeedLock;
int32_t DXFHandleSeedCount = 0;

constexpr uint32_t kExportingDXFText = 10455;
constexpr size_t kFlushBytes = 1 << 16;
constexpr int32_t kRealChars = 400;  // 309 digits of the largest double, the point and 20 decimals
constexpr int32_t kEllipseVertices = 128;
constexpr size_t kBlockGroup2Chars = 511;

// Characters removed from names, by dialect.
constexpr const char16_t *kRemovedA =
    u"!\u00C2\u00A3%^&()+{}[]@~#\u00C2\u00AC`,:;=?*<>/\\|'\". ";
constexpr const char16_t *kRemovedB = u"!\u00C2\u00A3%^&()+{}[]@~#\u00C2\u00AC`,:;=?*<>/\\|'\" ";
constexpr const char16_t *kRemovedC = u"`,:;=?*<>/\\|'\"";

int16_t KindOf(const void *record) { return RecordHeader(record)->StructID; }
const char16_t *Text(const sChar *s) { return s ? sCharPtr(s) : u""; }

// The Windows-1252 byte of c, or -1 when the code page has none (control characters count as none, so
// a line break in a value cannot break the file apart).
int32_t Cp1252Byte(char16_t c) {
  if (c >= 0x20 && c < 0x80) return c;
  if (c >= 0xA0 && c <= 0xFF) return c;
  if (c >= 0x100)
    for (int32_t i = 0; i < 32; ++i)
      if (kCp1252High[i] == c) return 0x80 + i;
  return -1;
}

void AppendHex4(std::string &out, uint32_t value, bool upper) {
  const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (int32_t shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(value >> shift) & 15]);
}

void Flush(DXFWriteContext *c) {
  if (c->Out.empty()) return;
  if (!c->Failed && PlatformWriteFile(c->File, c->Out.data(), c->Out.size()) != c->Out.size()) c->Failed = true;
  c->Out.clear();
}

void Line(DXFWriteContext *c, const char *bytes) {
  c->Out.append(bytes);
  c->Out.append("\r\n");
}

// The code as "%3i".
void AppendCode(std::string &out, int32_t code) {
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "%3i", code);
  out.append(digits, size_t(n));
}

void Group(DXFWriteContext *c, int32_t code, const char *ascii) {
  if (!c->Writing) return;
  AppendCode(c->Out, code);
  c->Out.append("\r\n");
  Line(c, ascii);
  if (c->Out.size() >= kFlushBytes) Flush(c);
}

void Int(DXFWriteContext *c, int32_t code, const char *format, int64_t value) {
  if (!c->Writing) return;
  char digits[32];
  std::snprintf(digits, sizeof digits, format, int(value));
  Group(c, code, digits);
}
void I6(DXFWriteContext *c, int32_t code, int64_t value) { Int(c, code, "%6i", value); }
void I3(DXFWriteContext *c, int32_t code, int64_t value) { Int(c, code, "%3i", value); }
void I9(DXFWriteContext *c, int32_t code, int64_t value) { Int(c, code, "%9i", value); }
void I(DXFWriteContext *c, int32_t code, int64_t value) { Int(c, code, "%i", value); }

void R(DXFWriteContext *c, int32_t code, double value) {
  if (!c->Writing) return;
  char16_t text[kRealChars];
  WriteDXFGroup(c, code, FormatDXFReal(c, value, text), 0);
}
void Degrees(DXFWriteContext *c, int32_t code, double radians) { R(c, code, radians * 180.0 / GEN_PI); }
void Point3(DXFWriteContext *c, int32_t code, const sPoint &p) {
  R(c, code, p.x);
  R(c, code + 10, p.y);
  R(c, code + 20, p.z);
}
void T(DXFWriteContext *c, int32_t code, const char16_t *value, int32_t force = 0) {
  WriteDXFGroup(c, code, value, force);
}
// A subclass marker, written only when the format is not 0.
void M(DXFWriteContext *c, const char *marker) {
  if (c->Format != 0) Group(c, 100, marker);
}
// The handle of a new record, when the format is not 0.
void H(DXFWriteContext *c) { WriteDXFHandle(c, 1); }

bool NameIs(const char16_t *name, const char16_t *fixed) { return WStrICmp(name, fixed) == 0; }

std::u16string Folded(const std::u16string &name) {
  std::u16string folded = name;
  for (char16_t &ch : folded) ch = WCharToUpper(ch);
  return folded;
}

// Safe names of one table, in list order: cut, characters removed (a block's leading "*" kept), empty
// names Blank001, ..., then a three-digit suffix while the candidate equals the name another record
// holds at that moment (earlier records by their new names, later ones by their stored names). The
// names held are counted by folded name, so each record costs one look-up per candidate.
template <typename Record>
void SafeTable(DXFWriteContext *c, const LinkedList &table, sChar *Record::*field, bool blocks) {
  const int32_t format = c->Format;
  const char16_t *removed = format == 0 ? kRemovedA : format == 1 ? kRemovedB : kRemovedC;
  const size_t longest = format < 2 ? 31 : 255;
  std::unordered_map<std::u16string, int32_t> held;
  for (auto *r = static_cast<Record *>(table.Head); r; r = NextRecord(r)) ++held[Folded(Text(r->*field))];
  int32_t blanks = 0;
  auto blank = [&blanks] { return WFormatString(u"Blank%0.3i", ++blanks); };
  for (auto *r = static_cast<Record *>(table.Head); r; r = NextRecord(r)) {
    const std::u16string stored = Text(r->*field);
    --held[Folded(stored)];
    std::u16string base = stored.empty() ? blank() : stored.substr(0, longest);
    const size_t keep = (blocks && !stored.empty() && stored[0] == u'*') ? 1 : 0;
    std::vector<char16_t> work(base.begin() + ptrdiff_t(keep), base.end());
    work.push_back(0);
    RemoveCharacters(work.data(), removed);
    base = base.substr(0, keep) + work.data();
    if (base.empty()) base = blank();
    std::u16string candidate = base;
    for (int32_t suffix = 1;; ++suffix) {
      auto found = held.find(Folded(candidate));
      if (found == held.end() || found->second <= 0) break;
      candidate = base + WFormatString(u"%0.3i", suffix);
    }
    ++held[Folded(candidate)];
    std::u16string escaped;
    const char16_t *fileName = EscapeDXFText(candidate.c_str(), format, escaped);
    c->Names[r] = fileName;
  }
}

template <typename Record>
Record *First(const LinkedList &list) {
  return static_cast<Record *>(list.Head);
}

// ---- Entities --------------------------------------------------------------------------------------

int32_t ColourIndex(uint16_t mode, uint32_t rgb) {
  return mode == DWGMODE_ByLayer ? 256 : mode == DWGMODE_ByBlock ? 0 : GetVendrakPenFromRGB(int32_t(rgb));
}
int32_t LineWeightValue(uint16_t mode, uint16_t weight) {
  return mode == DWGMODE_ByLayer ? -1 : mode == DWGMODE_ByBlock ? -2 : weight ? int32_t(int16_t(weight)) : -3;
}

// A colour that its index does not hold exactly goes with its true colour (0xRRGGBB), which readers
// put before the index; the plain and release-14 dialects have no room for it.
void TrueColour(DXFWriteContext *c, uint32_t rgb, int32_t index) {
  rgb &= 0xFFFFFFu;
  if (c->Format >= 2 && rgb != (uint32_t(GetRGBFromVendrakPen(uint8_t(index))) & 0xFFFFFFu))
    I(c, 420, int64_t(DXFSwapRedAndBlue(rgb)));
}

void EntityAttribs(DXFWriteContext *c, const DwgEntityAttribs *a) {
  // A missing layer or line type would leave an empty name, which no reader accepts.
  T(c, 8, a->Layer ? DXFName(c, a->Layer) : u"0", 1);
  R(c, 48, double(a->LineTypeScale));
  const char16_t *lineType = a->LineTypeMode == DWGMODE_ByLayer   ? u"BYLAYER"
                             : a->LineTypeMode == DWGMODE_ByBlock ? u"BYBLOCK"
                             : a->LineType                        ? DXFName(c, a->LineType)
                                                                  : u"BYLAYER";
  T(c, 6, lineType, 1);
  const int32_t index = ColourIndex(a->ColourMode, a->RGB);
  I(c, 62, index);
  if (a->ColourMode == DWGMODE_Explicit) TrueColour(c, a->RGB, index);
  if (c->Format >= 2) I6(c, 370, LineWeightValue(a->LineWeightMode, a->LineWeight));
}

// The record start shared by every entity: name, handle, entity marker, common groups.
void EntityStart(DXFWriteContext *c, const char *name, const DwgEntityAttribs *a) {
  Group(c, 0, name);
  H(c);
  M(c, "AcDbEntity");
  EntityAttribs(c, a);
}

// The circle part that CIRCLE and ARC share.
void CircleStart(DXFWriteContext *c, const char *name, const DwgEntityAttribs *a, const sPoint &centre, double radius) {
  EntityStart(c, name, a);
  M(c, "AcDbCircle");
  Point3(c, 10, centre);
  R(c, 40, radius);
}

struct PolyVertex {
  sPoint Point;
  double Bulge;
};

// True when the vertices differ in z: such a polyline is written as a 3D POLYLINE, since the plan forms
// hold one height for the whole polyline.
bool HasHeights(const std::vector<PolyVertex> &vertices) {
  for (const PolyVertex &v : vertices)
    if (v.Point.z != vertices.front().Point.z) return true;
  return false;
}

// A POLYLINE with its VERTEX records and SEQEND: at format 0 every plan polyline, at every format one
// whose vertices differ in z (flag 8, vertices flagged 32). A plan polyline carries its height as the
// elevation (the z of its group 10 point).
void WritePolyline(DXFWriteContext *c, const DwgEntityAttribs *a, bool closed, const std::vector<PolyVertex> &vertices) {
  const bool threeD = HasHeights(vertices);
  EntityStart(c, "POLYLINE", a);
  M(c, threeD ? "AcDb3dPolyline" : "AcDb2dPolyline");
  I(c, 66, 1);
  Point3(c, 10, sPoint{0.0, 0.0, threeD || vertices.empty() ? 0.0 : vertices.front().Point.z});
  I(c, 70, (closed ? 1 : 0) + (threeD ? 8 : 0));
  const char16_t *layer = a->Layer ? DXFName(c, a->Layer) : u"0";
  const int32_t colour = ColourIndex(a->ColourMode, a->RGB);
  for (const PolyVertex &v : vertices) {
    Group(c, 0, "VERTEX");
    H(c);
    M(c, "AcDbEntity");
    T(c, 8, layer, 1);
    I6(c, 62, colour);
    M(c, "AcDbVertex");
    M(c, threeD ? "AcDb3dPolylineVertex" : "AcDb2dVertex");
    Point3(c, 10, v.Point);
    // A 3D vertex has no bulge in the format; one is kept all the same rather than dropped.
    if (!threeD || v.Bulge != 0.0) R(c, 42, v.Bulge);
    if (threeD) I6(c, 70, 32);
  }
  Group(c, 0, "SEQEND");
  H(c);
  M(c, "AcDbEntity");
  T(c, 8, layer, 1);
}

void WritePLine(DXFWriteContext *c, DwgEntityPLine *p) {
  std::vector<PolyVertex> vertices;
  for (sPLineVertex *v = p->PLine.GetFirstVertex(); v; v = v->NextVertex()) vertices.push_back({v->Point, v->Bulge});
  if (c->Format == 0 || HasHeights(vertices)) {
    WritePolyline(c, &p->Attribs, p->PLine.Closed != 0, vertices);
    return;
  }
  EntityStart(c, "LWPOLYLINE", &p->Attribs);
  M(c, "AcDbPolyline");
  I9(c, 90, int64_t(vertices.size()));
  I(c, 70, p->PLine.Closed ? 1 : 0);
  R(c, 43, 0.0);
  if (!vertices.empty() && vertices.front().Point.z != 0.0) R(c, 38, vertices.front().Point.z);
  for (const PolyVertex &v : vertices) {
    R(c, 10, v.Point.x);
    R(c, 20, v.Point.y);
    if (v.Bulge != 0.0) R(c, 42, v.Bulge);
  }
}

// An ELLIPSE; a ratio above 1 is turned so that the longer axis is the major one, and a full ellipse
// always spans its start parameter to 2 pi on (equal parameters draw nothing in other readers).
void WriteEllipse(DXFWriteContext *c, DwgEntityEllipse *e) {
  const sPoint m{e->MajorAxisEndPt.x - e->Center.x, e->MajorAxisEndPt.y - e->Center.y,
                 e->MajorAxisEndPt.z - e->Center.z};
  if (c->Format == 0) {
    const double a = std::hypot(m.x, m.y);
    if (a == 0.0) return;
    const double theta = std::atan2(m.y, m.x), b = a * e->MinorToMajorAxisRatio;
    const double sweep = ClockWiseAngleBetween(e->StartAngle, e->EndAngle);
    const bool full = sweep == 0.0 || sweep >= GEN_TWO_PI || e->StartAngle == e->EndAngle;
    int32_t n = kEllipseVertices, points = kEllipseVertices;
    double step = GEN_TWO_PI / kEllipseVertices;
    if (!full) {
      // The open arc ends on its end parameter.
      n = 1 + int32_t(kEllipseVertices * sweep / GEN_TWO_PI);
      points = n + 1;
      step = sweep / n;
    }
    const double cs = std::cos(theta), sn = std::sin(theta);
    std::vector<PolyVertex> vertices;
    vertices.reserve(size_t(points));
    for (int32_t k = 0; k < points; ++k) {
      const double t = e->StartAngle + k * step;
      const double x = a * std::cos(t), y = b * std::sin(t);
      // The ellipse lies in plan at its centre's height.
      vertices.push_back({sPoint{e->Center.x + x * cs - y * sn, e->Center.y + x * sn + y * cs, e->Center.z}, 0.0});
    }
    WritePolyline(c, &e->Attribs, full, vertices);
    return;
  }
  double ratio = e->MinorToMajorAxisRatio, start = e->StartAngle, end = e->EndAngle;
  sPoint major = m;
  if (ratio > 1.0) {
    major = sPoint{-m.y * ratio, m.x * ratio, 0.0};
    ratio = 1.0 / ratio;
    start -= GEN_HALF_PI;
    end -= GEN_HALF_PI;
  }
  if (start == end || ClockWiseAngleBetween(start, end) == 0.0) end = start + GEN_TWO_PI;
  EntityStart(c, "ELLIPSE", &e->Attribs);
  M(c, "AcDbEllipse");
  Point3(c, 10, e->Center);
  Point3(c, 11, major);
  R(c, 40, ratio);
  R(c, 41, start);
  R(c, 42, end);
}

void WriteText(DXFWriteContext *c, DwgEntityText *t) {
  EntityStart(c, "TEXT", &t->Attribs);
  M(c, "AcDbText");
  Point3(c, 10, t->InsertPoint);
  R(c, 40, t->Height);
  T(c, 1, Text(t->Text), 1);
  Degrees(c, 50, t->Angle);
  R(c, 41, t->WidthFactor);
  Degrees(c, 51, t->ObliqueAngle);
  const char16_t *style = DXFName(c, t->Font);
  T(c, 7, style[0] ? style : u"Standard", 1);
  I6(c, 71, (t->Backwards ? 2 : 0) + (t->UpsideDown ? 4 : 0));
  I6(c, 72, t->HorizontalAlignment);
  Point3(c, 11, t->JustificationPoint);
  M(c, "AcDbText");
  I6(c, 73, t->VerticalAlignment);
}

// The per-primitive callback of external walkers: the primitive as a temporary entity of the
// container, written when it has a layer and a line type, then dropped.
int32_t WriteDXFExplodedPrimitive(DoFuncData *data) {
  auto *c = static_cast<DXFWriteContext *>(data->CallbackData);
  DwgEntity *made = ExplodeExternalPrimitive(data, 0, 0);
  if (!made) return 1;
  DwgEntityAttribs *a = DwgEntityAttribsOf(made);
  if (c && a && a->Layer && a->LineType) {
    made->UsedFlag = 1;
    WriteDXFEntity(c, static_cast<DwgEntity *>(data->SecondCallbackData), made);
  }
  DropDwgEntity(made);
  return 1;
}

// ---- Tables ----------------------------------------------------------------------------------------

// The $INSUNITS code of the drawing's length unit (times its units per drawing unit): millimetres 4,
// centimetres 5, metres 6, kilometres 7, inches 1, feet 2, yards 10, miles 3; 0 (unitless) for any other.
int32_t InsUnits(const DwgEntityDrawing *d) {
  if (!d->DrawingUnits || d->DrawingUnits->UnitType != UNITTYPE_Length) return 0;
  const double perDrawingUnit = d->DrawingUnits->Factor * (d->UnitsPerDrawingUnit > 0.0 ? d->UnitsPerDrawingUnit : 1.0);
  static constexpr struct {
    double factor;  // internal units (micrometres) per unit
    int32_t code;
  } kUnits[] = {{1000.0, 4},  {10000.0, 5}, {1000000.0, 6}, {1000000000.0, 7},
                {25400.0, 1}, {304800.0, 2}, {914400.0, 10}, {1609344000.0, 3}};
  for (const auto &u : kUnits)
    if (std::fabs(perDrawingUnit - u.factor) <= 1e-9 * u.factor) return u.code;
  return 0;
}

// The font file of a text style: its own, else the file of its face ("Arial" is arial.ttf), else the
// basic shape font, so that every reader finds a font to measure the text with.
std::u16string FontFile(const DwgEntityFont *f) {
  if (f->VendrakFontFileName && sCharPtr(f->VendrakFontFileName)[0]) return sCharPtr(f->VendrakFontFileName);
  if (f->Font && sCharPtr(f->Font)[0]) {
    std::u16string file = sCharPtr(f->Font);
    for (char16_t &ch : file) ch = WCharToLower(ch);
    return file + u".ttf";
  }
  return u"txt";
}

// True when a used font is written as "Standard", the style every reader expects to find.
bool HasStandardStyle(DXFWriteContext *c) {
  for (auto *f = First<DwgEntityFont>(c->Drawing->Fonts); f; f = NextRecord(f))
    if (f->Entity.UsedFlag && NameIs(DXFName(c, f), u"Standard")) return true;
  return false;
}

void TableStart(DXFWriteContext *c, const char *name) {
  Group(c, 0, "TABLE");
  Group(c, 2, name);
  H(c);
}
void TableEnd(DXFWriteContext *c) { Group(c, 0, "ENDTAB"); }

// A record start: name, handle, the two record markers.
void RecordStart(DXFWriteContext *c, const char *name, const char *marker) {
  Group(c, 0, name);
  H(c);
  M(c, "AcDbSymbolTableRecord");
  M(c, marker);
}

void WriteVportTable(DXFWriteContext *c, DwgEntityView *w) {
  TableStart(c, "VPORT");
  Group(c, 100, "AcDbSymbolTable");
  I6(c, 70, 1);
  RecordStart(c, "VPORT", "AcDbViewportTableRecord");
  Group(c, 2, "*ACTIVE");
  I6(c, 70, 0);
  R(c, 10, 0.0);
  R(c, 20, 0.0);
  R(c, 11, 1.0);
  R(c, 21, 1.0);
  R(c, 12, w->ViewCenter.x);
  R(c, 22, w->ViewCenter.y);
  R(c, 13, w->SnapBase.x);
  R(c, 23, w->SnapBase.y);
  R(c, 14, w->SnapSpacingX);
  R(c, 24, w->SnapSpacingY);
  R(c, 15, w->GridSpacingX);
  R(c, 25, w->GridSpacingY);
  R(c, 16, 0.0);
  R(c, 26, 0.0);
  R(c, 36, 1.0);
  R(c, 17, 0.0);
  R(c, 27, 0.0);
  R(c, 37, 0.0);
  R(c, 40, w->ViewHeight);
  R(c, 41, w->ViewWidth / (w->ViewHeight == 0.0 ? 1.0 : w->ViewHeight));
  R(c, 42, 50.0);
  R(c, 43, 0.0);
  R(c, 44, 0.0);
  R(c, 50, 0.0);
  Degrees(c, 51, w->ViewTwist);
  I6(c, 71, 0);
  I6(c, 72, 100);
  I6(c, 73, 1);
  I6(c, 74, 1);
  I6(c, 75, w->SnapEnabled);
  I6(c, 76, w->GridEnabled);
  I6(c, 77, 0);
  I6(c, 78, 0);
  TableEnd(c);
}

void LineTypeRecord(DXFWriteContext *c, const char16_t *name, const char16_t *description, int32_t elements,
                    double length, const float *subLengths) {
  RecordStart(c, "LTYPE", "AcDbLinetypeTableRecord");
  T(c, 2, name, 1);
  I6(c, 70, 0);
  T(c, 3, description, 1);
  I6(c, 72, 65);
  I6(c, 73, elements);
  R(c, 40, length);
  for (int32_t i = 0; i < elements && i < kDwgLineTypeMaxElements; ++i) {
    R(c, 49, double(subLengths[i]));
    if (c->Format != 0) I6(c, 74, 0);
  }
}

bool IsByName(const DwgLineType *t) {
  const char16_t *name = Text(t->LineTypeName);
  return NameIs(name, u"BYLAYER") || NameIs(name, u"BYBLOCK");
}
bool IsSpaceBlock(const DwgEntityBlock *b) {
  const char16_t *name = Text(b->BlockName);
  return NameIs(name, u"*MODEL_SPACE") || NameIs(name, u"*PAPER_SPACE");
}

void WriteLineTypeTable(DXFWriteContext *c) {
  TableStart(c, "LTYPE");
  M(c, "AcDbSymbolTable");
  I6(c, 70, CountDXFLineTypes(c));
  LineTypeRecord(c, u"BYBLOCK", u"", 0, 0.0, nullptr);
  LineTypeRecord(c, u"BYLAYER", u"", 0, 0.0, nullptr);
  for (auto *t = First<DwgLineType>(c->Drawing->LineTypes); t; t = NextRecord(t))
    if (t->Entity.UsedFlag && !IsByName(t))
      LineTypeRecord(c, DXFName(c, t), Text(t->Description), int32_t(t->NumElements), double(t->PatternLength),
                     t->SubLength);
  TableEnd(c);
}

void WriteLayerTable(DXFWriteContext *c) {
  const int32_t used = CountDXFLayers(c);
  if (used == 0) return;
  TableStart(c, "LAYER");
  M(c, "AcDbSymbolTable");
  I6(c, 70, used);
  for (auto *l = First<DwgLayer>(c->Drawing->Layers); l; l = NextRecord(l)) {
    if (!l->Entity.UsedFlag) continue;
    RecordStart(c, "LAYER", "AcDbLayerTableRecord");
    T(c, 2, DXFName(c, l), 1);
    I6(c, 70, l->StandardFlags);
    const int32_t pen = GetVendrakPenFromRGB(int32_t(l->RGB));
    I6(c, 62, (l->Flags & DWGLAYER_On) ? pen : -pen);
    TrueColour(c, l->RGB, pen);
    T(c, 6, l->LineType ? DXFName(c, l->LineType) : u"CONTINUOUS", 1);
    if (c->Format >= 2) {
      if (!(l->Flags & DWGLAYER_Plotted) || NameIs(Text(l->LayerName), u"DEFPOINTS")) I6(c, 290, 0);
      I6(c, 370, l->LineWeight ? int32_t(int16_t(l->LineWeight)) : -3);
      Group(c, 390, "F");
    }
  }
  TableEnd(c);
}

void WriteStyleTable(DXFWriteContext *c) {
  TableStart(c, "STYLE");
  Group(c, 100, "AcDbSymbolTable");
  const bool standard = HasStandardStyle(c);
  I6(c, 70, CountDXFFonts(c) + (standard ? 0 : 1));
  if (!standard) {
    RecordStart(c, "STYLE", "AcDbTextStyleTableRecord");
    Group(c, 2, "Standard");
    I6(c, 70, 0);
    R(c, 40, 0.0);
    R(c, 41, 1.0);
    R(c, 50, 0.0);
    I6(c, 71, 0);
    R(c, 42, 1.0);
    Group(c, 3, "txt");
    T(c, 4, u"", 1);
  }
  for (auto *f = First<DwgEntityFont>(c->Drawing->Fonts); f; f = NextRecord(f)) {
    if (!f->Entity.UsedFlag) continue;
    RecordStart(c, "STYLE", "AcDbTextStyleTableRecord");
    T(c, 2, DXFName(c, f), 1);
    I6(c, 70, f->StandardFlags);
    R(c, 40, f->FixedHeight);
    // A width factor of 0 is no width: the drawing model leaves it so for "as the text says".
    R(c, 41, f->WidthFactor > 0.0 ? f->WidthFactor : 1.0);
    R(c, 50, f->ObliqueAngle);
    I6(c, 71, (f->Backwards ? 2 : 0) + (f->UpsideDown ? 4 : 0));
    R(c, 42, 1.0);
    T(c, 3, FontFile(f).c_str(), 1);
    T(c, 4, Text(f->VendrakBigFontFileName), 1);
    if (c->Format != 0 && f->VendrakExtendedDataFlags) {
      Group(c, 1001, "ACAD");
      T(c, 1000, Text(f->Font));
      I6(c, 1071, f->VendrakExtendedDataFlags);
    }
  }
  TableEnd(c);
}

void EmptyTable(DXFWriteContext *c, const char *name) {
  TableStart(c, name);
  Group(c, 100, "AcDbSymbolTable");
  I6(c, 70, 0);
  if (std::string_view(name) == "DIMSTYLE" && c->Format >= 2) Group(c, 100, "AcDbDimStyleTable");
  TableEnd(c);
}

void WriteAppIdTable(DXFWriteContext *c) {
  TableStart(c, "APPID");
  Group(c, 100, "AcDbSymbolTable");
  I6(c, 70, 1);
  RecordStart(c, "APPID", "AcDbRegAppTableRecord");
  Group(c, 2, "ACAD");
  I6(c, 70, 0);
  TableEnd(c);
}

void WriteBlockRecordTable(DXFWriteContext *c) {
  TableStart(c, "BLOCK_RECORD");
  Group(c, 100, "AcDbSymbolTable");
  I6(c, 70, CountDXFBlocks(c));
  for (const char16_t *space : {u"*MODEL_SPACE", u"*PAPER_SPACE"}) {
    RecordStart(c, "BLOCK_RECORD", "AcDbBlockTableRecord");
    T(c, 2, space, 1);
  }
  for (auto *b = First<DwgEntityBlock>(c->Drawing->Blocks); b; b = NextRecord(b))
    if (b->Entity.UsedFlag && !IsSpaceBlock(b)) {
      RecordStart(c, "BLOCK_RECORD", "AcDbBlockTableRecord");
      T(c, 2, DXFName(c, b), 1);
    }
  TableEnd(c);
}

// ---- Blocks ----------------------------------------------------------------------------------------

void BlockEnd(DXFWriteContext *c, bool paper) {
  Group(c, 0, "ENDBLK");
  H(c);
  M(c, "AcDbEntity");
  if (paper) I6(c, 67, 1);
  Group(c, 8, "0");
  M(c, "AcDbBlockEnd");
}

void SpaceBlock(DXFWriteContext *c, const char16_t *name, bool paper) {
  Group(c, 0, "BLOCK");
  H(c);
  M(c, "AcDbEntity");
  if (paper) I6(c, 67, 1);
  Group(c, 8, "0");
  M(c, "AcDbBlockBegin");
  T(c, 2, name, 1);
  I6(c, 70, 1);
  Point3(c, 10, sPoint{});
  T(c, 3, name, 1);
  T(c, 1, u"", 1);
  BlockEnd(c, paper);
}

std::u16string UpperBlockName(const char16_t *name) {
  std::u16string upper = std::u16string(name).substr(0, kBlockGroup2Chars);
  for (char16_t &ch : upper) ch = WCharToUpper(ch);
  return upper;
}

}  // namespace

// ---- Groups, handles, reals, names ---------------------------------------------------------------------

int32_t WriteDXFGroup(DXFWriteContext *c, int32_t code, const char16_t *value, int32_t force) {
  if (!c->Writing) return 1;
  if ((!value || !value[0]) && !force) return 1;
  std::string &out = c->Out;
  AppendCode(out, code);
  out.append("\r\n");
  for (const char16_t *p = value; p && *p; ++p) {
    const int32_t byte = Cp1252Byte(*p);
    if (byte >= 0) {
      out.push_back(char(byte));
    } else {
      out.append("\\U+");
      AppendHex4(out, *p, true);
    }
  }
  out.append("\r\n");
  if (out.size() >= kFlushBytes) Flush(c);
  return 1;
}

int32_t WriteDXFHandle(DXFWriteContext *c, int32_t advance) {
  if (c->Format == 0) return 1;
  if (advance) ++c->LastHandle;
  I3(c, 5, c->LastHandle);
  return 1;
}

char16_t *FormatDXFReal(const DXFWriteContext *c, double real, char16_t *value) {
  // The real rounded to the decimal places, then the shortest fixed text that reads back to exactly that
  // double: 2500123.456789 stays so rather than gaining the binary tail of a fixed-width print.
  char text[kRealChars];
  double rounded = std::isfinite(real) ? real : 0.0;
  std::snprintf(text, sizeof text, "%.*f", int(c->DecimalPlaces), rounded);
  std::from_chars(text, text + std::strlen(text), rounded);
  rounded += 0.0;  // turns -0 (a tiny negative rounded away) into 0
  auto [end, ec] = std::to_chars(text, text + sizeof text - 3, rounded, std::chars_format::fixed);
  if (ec != std::errc()) end = text;
  // Every real keeps a decimal point, as DXF writers give them.
  if (std::find(text, end, '.') == end) {
    *end++ = '.';
    *end++ = '0';
  }
  const size_t n = size_t(end - text);
  for (size_t i = 0; i < n; ++i) value[i] = char16_t(text[i]);
  value[n] = 0;
  return value;
}

const char16_t *EscapeDXFText(const char16_t *text, int32_t format, std::u16string &result) {
  if (format >= 4 || !text) return text;
  const char16_t *p = text;
  while (*p && *p <= 0xFF) ++p;
  if (!*p) return text;
  result.clear();
  for (p = text; *p; ++p) {
    if (*p <= 0xFF) {
      result.push_back(*p);
      continue;
    }
    std::string hex;
    AppendHex4(hex, *p, false);
    result += u"\\U+";
    result.append(hex.begin(), hex.end());
  }
  return result.c_str();
}

int32_t MakeDXFNamesSafe(DXFWriteContext *c) {
  DwgEntityDrawing *d = c->Drawing;
  c->Names.clear();
  SafeTable(c, d->Blocks, &DwgEntityBlock::BlockName, true);
  SafeTable(c, d->Layers, &DwgLayer::LayerName, false);
  SafeTable(c, d->LineTypes, &DwgLineType::LineTypeName, false);
  SafeTable(c, d->Fonts, &DwgEntityFont::FontName, false);
  return 1;
}

const char16_t *DXFName(const DXFWriteContext *c, const void *record) {
  if (!record) return u"";
  auto found = c->Names.find(record);
  return found == c->Names.end() ? u"" : found->second.c_str();
}

// ---- Counts ------------------------------------------------------------------------------------------

int32_t CountDXFLineTypes(DXFWriteContext *c) {
  int32_t n = 2;
  for (auto *t = First<DwgLineType>(c->Drawing->LineTypes); t; t = NextRecord(t))
    if (t->Entity.UsedFlag && !IsByName(t)) ++n;
  return n;
}

int32_t CountDXFBlocks(DXFWriteContext *c) {
  int32_t n = 2;
  for (auto *b = First<DwgEntityBlock>(c->Drawing->Blocks); b; b = NextRecord(b))
    if (b->Entity.UsedFlag && !IsSpaceBlock(b)) ++n;
  return n;
}

int32_t CountDXFLayers(DXFWriteContext *c) {
  int32_t n = 0;
  for (auto *l = First<DwgLayer>(c->Drawing->Layers); l; l = NextRecord(l))
    if (l->Entity.UsedFlag) ++n;
  return n;
}

int32_t CountDXFFonts(DXFWriteContext *c) {
  int32_t n = 0;
  for (auto *f = First<DwgEntityFont>(c->Drawing->Fonts); f; f = NextRecord(f))
    if (f->Entity.UsedFlag) ++n;
  return n;
}

// ---- Sections ----------------------------------------------------------------------------------------

int32_t WriteDXFHeader(DXFWriteContext *c, DwgEntityView *world) {
  DwgEntityDrawing *d = c->Drawing;
  Group(c, 0, "SECTION");
  Group(c, 2, "HEADER");
  if (c->Format != 0) {
    Group(c, 9, "$ACADVER");
    Group(c, 1, c->Format == 1 ? "AC1014" : "AC1015");
    Group(c, 9, "$ACADMAINTVER");
    I6(c, 70, 0);
    Group(c, 9, "$DWGCODEPAGE");
    Group(c, 3, "ANSI_1252");
  }
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  if (c->Writing && world) CalcViewExtents(world, &minX, &minY, &maxX, &maxY);
  Group(c, 9, "$EXTMIN");
  Point3(c, 10, sPoint{minX, minY, 0.0});
  Group(c, 9, "$EXTMAX");
  Point3(c, 10, sPoint{maxX, maxY, 0.0});
  Group(c, 9, "$LIMMIN");
  R(c, 10, world ? world->LimitsMinX : 0.0);
  R(c, 20, world ? world->LimitsMinY : 0.0);
  Group(c, 9, "$LIMMAX");
  R(c, 10, world ? world->LimitsMaxX : 0.0);
  R(c, 20, world ? world->LimitsMaxY : 0.0);
  Group(c, 9, "$ORTHOMODE");
  I6(c, 70, world ? world->OrthoEnabled : 0);
  // A variable without its value would break the section for every reader: a drawing without a
  // current layer or line type leaves the variable out.
  if (const char16_t *layer = DXFName(c, d->Current.Layer); layer[0]) {
    Group(c, 9, "$CLAYER");
    T(c, 8, layer);
  }
  if (const char16_t *lineType = DXFName(c, d->Current.LineType); lineType[0]) {
    Group(c, 9, "$CELTYPE");
    T(c, 6, lineType);
  }
  Group(c, 9, "$CECOLOR");
  I6(c, 62, ColourIndex(d->Current.ColourMode, d->Current.RGB));
  if (c->Format >= 2) {
    Group(c, 9, "$CELWEIGHT");
    I6(c, 370, LineWeightValue(d->Current.LineWeightMode, d->Current.LineWeight));
  }
  Group(c, 9, "$LTSCALE");
  R(c, 40, double(d->LineTypeScaleFactor));
  Group(c, 9, "$PDMODE");
  I3(c, 70, d->PointSymbol);
  Group(c, 9, "$PDSIZE");
  R(c, 40, d->PointSize);
  if (c->Format != 0) {
    Group(c, 9, "$INSUNITS");
    I6(c, 70, InsUnits(d));
  }
  if (c->Format != 0) {
    int32_t seed;
    {
      std::lock_guard<std::mutex> lock(gHandleSeedLock);
      seed = DXFHandleSeedCount;
    }
    Group(c, 9, "$HANDSEED");
    I6(c, 5, int64_t(seed) * 2 + 1);
  } else {
    Group(c, 9, "$HANDLING");
    I6(c, 70, 0);
  }
  Group(c, 0, "ENDSEC");
  return 1;
}

int32_t WriteDXFClasses(DXFWriteContext *c) {
  Group(c, 0, "SECTION");
  Group(c, 2, "CLASSES");
  Group(c, 0, "CLASS");
  Group(c, 1, "LWPOLYLINE");
  Group(c, 2, "AcDbPolyline");
  Group(c, 3, "\"Vendrak\"");
  I6(c, 90, 0);
  I6(c, 280, 0);
  I6(c, 281, 1);
  Group(c, 0, "ENDSEC");
  return 1;
}

int32_t WriteDXFObjects(DXFWriteContext *c) {
  Group(c, 0, "SECTION");
  Group(c, 2, "OBJECTS");
  // Every object names its owner (330): the root dictionary the drawing (0), the others their dictionary.
  Group(c, 0, "DICTIONARY");
  Group(c, 5, "C");
  Group(c, 330, "0");
  Group(c, 100, "AcDbDictionary");
  Group(c, 3, "ACAD_GROUP");
  Group(c, 350, "D");
  Group(c, 3, "ACAD_MLINESTYLE");
  Group(c, 350, "E");
  for (const char *handle : {"D", "E"}) {
    Group(c, 0, "DICTIONARY");
    Group(c, 5, handle);
    Group(c, 102, "{ACAD_REACTORS");
    Group(c, 330, "C");
    Group(c, 102, "}");
    Group(c, 330, "C");
    Group(c, 100, "AcDbDictionary");
  }
  Group(c, 3, "STANDARD");
  Group(c, 350, "1C");
  Group(c, 0, "MLINESTYLE");
  Group(c, 5, "1C");
  Group(c, 102, "{ACAD_REACTORS");
  Group(c, 330, "E");
  Group(c, 102, "}");
  Group(c, 330, "E");
  Group(c, 100, "AcDbMlineStyle");
  Group(c, 2, "STANDARD");
  I6(c, 70, 0);
  Group(c, 3, " ");
  I6(c, 62, 0);
  R(c, 51, 90.0);
  R(c, 52, 90.0);
  I6(c, 71, 2);
  for (double offset : {0.5, -0.5}) {
    R(c, 49, offset);
    I6(c, 62, 256);
    Group(c, 6, "BYLAYER");
  }
  Group(c, 0, "ENDSEC");
  return 1;
}

int32_t WriteDXFTables(DXFWriteContext *c, DwgEntityView *world) {
  Group(c, 0, "SECTION");
  Group(c, 2, "TABLES");
  if (c->Format != 0 && world) WriteVportTable(c, world);
  WriteLineTypeTable(c);
  WriteLayerTable(c);
  WriteStyleTable(c);
  if (c->Format != 0) {
    EmptyTable(c, "VIEW");
    EmptyTable(c, "UCS");
    WriteAppIdTable(c);
    EmptyTable(c, "DIMSTYLE");
    WriteBlockRecordTable(c);
  }
  Group(c, 0, "ENDSEC");
  return 1;
}

int32_t WriteDXFBlocks(DXFWriteContext *c) {
  Group(c, 0, "SECTION");
  Group(c, 2, "BLOCKS");
  SpaceBlock(c, u"*MODEL_SPACE", false);
  SpaceBlock(c, u"*PAPER_SPACE", true);
  for (auto *b = First<DwgEntityBlock>(c->Drawing->Blocks); b; b = NextRecord(b)) {
    if (!b->Entity.UsedFlag || IsSpaceBlock(b)) continue;
    const char16_t *name = DXFName(c, b);
    Group(c, 0, "BLOCK");
    H(c);
    M(c, "AcDbEntity");
    Group(c, 8, "0");
    M(c, "AcDbBlockBegin");
    if (c->Format < 2)
      T(c, 2, UpperBlockName(name).c_str(), 1);
    else
      T(c, 2, name, 1);
    const char16_t *stored = Text(b->BlockName);
    I6(c, 70, stored[0] == u'*' ? 1 : 0);
    Point3(c, 10, b->OriginPoint);
    T(c, 3, name, 1);
    T(c, 1, Text(b->XrefPath), 1);
    if (c->Format >= 2) T(c, 4, Text(b->Description));
    WriteDXFEntityList(c, &b->Entity, static_cast<DwgEntity *>(b->Entities.Head));
    BlockEnd(c, false);
  }
  Group(c, 0, "ENDSEC");
  return 1;
}

int32_t WriteDXFEntityList(DXFWriteContext *c, DwgEntity *container, DwgEntity *first) {
  for (DwgEntity *e = first; e; e = NextRecord(e)) {
    ++c->ProgressCount;
    if (c->ProgressTotal > 0) {
      const int64_t percent = c->ProgressCount * 100 / c->ProgressTotal;
      UpdatePleaseWaitDialog(int32_t(percent > 100 ? 100 : percent));
    }
    if (e->UsedFlag) WriteDXFEntity(c, container, e);
  }
  return 1;
}

int32_t WriteDXFEntity(DXFWriteContext *c, DwgEntity *container, DwgEntity *entity) {
  if (!entity) return 1;
  switch (KindOf(entity)) {
    case STRUCTID_DwgEntityBlockInsert: {
      auto *in = reinterpret_cast<DwgEntityBlockInsert *>(entity);
      if (!in->Block) return 1;
      EntityStart(c, "INSERT", &in->Attribs);
      M(c, "AcDbBlockReference");
      T(c, 2, DXFName(c, in->Block), 1);
      Point3(c, 10, in->InsertPoint);
      R(c, 41, in->ScaleX);
      R(c, 42, in->ScaleY);
      R(c, 43, in->ScaleZ);
      Degrees(c, 50, in->RotationAngleXY);
      return 1;
    }
    case STRUCTID_DwgEntityCircle: {
      auto *ci = reinterpret_cast<DwgEntityCircle *>(entity);
      CircleStart(c, "CIRCLE", &ci->Attribs, ci->Center, ci->Radius);
      return 1;
    }
    case STRUCTID_DwgEntityArc: {
      auto *a = reinterpret_cast<DwgEntityArc *>(entity);
      CircleStart(c, "ARC", &a->Attribs, a->Center, a->Radius);
      M(c, "AcDbArc");
      Degrees(c, 50, a->StartAngle);
      Degrees(c, 51, a->EndAngle);
      return 1;
    }
    case STRUCTID_DwgEntityPoint: {
      auto *p = reinterpret_cast<DwgEntityPoint *>(entity);
      EntityStart(c, "POINT", &p->Attribs);
      M(c, "AcDbPoint");
      Point3(c, 10, p->Center);
      return 1;
    }
    case STRUCTID_DwgEntityLine: {
      auto *l = reinterpret_cast<DwgEntityLine *>(entity);
      EntityStart(c, "LINE", &l->Attribs);
      M(c, "AcDbLine");
      Point3(c, 10, l->StartPt);
      Point3(c, 11, l->EndPt);
      return 1;
    }
    case STRUCTID_DwgEntityPLine:
      WritePLine(c, reinterpret_cast<DwgEntityPLine *>(entity));
      return 1;
    case STRUCTID_DwgEntityText:
      WriteText(c, reinterpret_cast<DwgEntityText *>(entity));
      return 1;
    case STRUCTID_DwgEntityEllipse:
      WriteEllipse(c, reinterpret_cast<DwgEntityEllipse *>(entity));
      return 1;
    default:
      break;
  }
  if (IsDwgExternalEntity(entity)) {
    DwgExternalEntityFunctions *kind = FindExternalFuncFromEntity(entity);
    if (kind && kind->DrawWithCallback)
      kind->DrawWithCallback(c, container, reinterpret_cast<DwgExternalEntity *>(entity), WriteDXFExplodedPrimitive);
  }
  return 1;
}

// ---- The document ------------------------------------------------------------------------------------

int32_t WriteDXF(DwgEntityDrawing *drawing, const char16_t *DXFFile) {
  if (!drawing || !DXFFile || !DXFFile[0]) return -1;
  // The file is made beside the target under a temporary name: a failure leaves the target alone.
  char16_t temporary[MAX_PATH];
  FILE *file = OpenFileAside(DXFFile, u"$DX", temporary);
  if (!file) return -1;

  DXFWriteContext c;
  c.Drawing = drawing;
  c.File = file;
  c.Format = drawing->DXFFormat;
  c.LastHandle = 100;
  c.Out.reserve(kFlushBytes + 4096);

  const std::u16string target = DXFFile;
  const size_t slash = target.find_last_of(u"/\\");
  const std::size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
  char16_t title[256];
  GetPNCoreString(kExportingDXFText, title, int32_t(sizeof title), nullptr, nullptr, nullptr, nullptr);
  ShowPleaseWaitDialog(nullptr, title, target.c_str() + nameStart, 100);

  const int32_t places = drawing->DXFOutDecimalPlaces < 0 ? -drawing->DXFOutDecimalPlaces : drawing->DXFOutDecimalPlaces;
  c.DecimalPlaces = places < 3 ? 3 : places > 20 ? 20 : places;
  DwgEntityView *world = WorldViewPtr(drawing);
  c.ProgressTotal = world ? CountLListElements(&world->Entities) : 0;

  if (drawing->ExportOnlyNonImportedData == 0) {
    // The walk of the views first makes the line types external kinds draw with; then everything counts.
    IdentifyUsedDwgEntities(drawing, 0);
    ClearUsedDwgEntityFlags(drawing, 1);
  } else {
    IdentifyUsedNonImportedDwgEntities(drawing, 0);
  }
  MakeDXFNamesSafe(&c);

  int32_t counted = 100;
  for (int32_t pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      std::lock_guard<std::mutex> lock(gHandleSeedLock);
      DXFHandleSeedCount = counted;
      c.Writing = 1;
    }
    c.LastHandle = 100;
    WriteDXFHeader(&c, world);
    if (c.Format != 0) WriteDXFClasses(&c);
    WriteDXFTables(&c, world);
    WriteDXFBlocks(&c);
    Group(&c, 0, "SECTION");
    Group(&c, 2, "ENTITIES");
    if (world) WriteDXFEntityList(&c, &world->Entity, static_cast<DwgEntity *>(world->Entities.Head));
    Group(&c, 0, "ENDSEC");
    if (c.Format != 0) WriteDXFObjects(&c);
    Group(&c, 0, "EOF");
    counted = c.LastHandle;
  }
  Flush(&c);

  const bool ok = CloseFileAside(file, temporary, DXFFile, !c.Failed) == 1;
  ClearUsedDwgEntityFlags(drawing, 0);
  KillPleaseWaitDialog();
  return ok ? 1 : -1;
}
