/*
** SVG pictures of recorded primitives (see VdSvg.h).
*/
#include "platform/vendrak/VdSvg.h"

#include "inc/HostPalette.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdFiles.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Draws a recording in two passes over its primitives. AddExtents first gathers the plan box for
// the viewBox, then LayerOf, ColourOf and StrokeWidth settle each primitive's look and Element
// writes its tag. Extents stay in plan coordinates with y up; y is negated only where text is
// written out, so vdGiRecordingExtents can share AddExtents. No state is kept between calls, and
// vdSvgOut adds the regeneration before and the file after.
constexpr double kPi = 3.14159265358979323846;
constexpr int16_t kDefaultLineWeight = 25;  // hundredths of a millimetre

// A number with three decimals, the same bytes in every locale; never "-0.000".
std::string Num(double v) {
  // std::to_chars would write "inf" or "nan" here, which no SVG attribute accepts as a number.
  if (!std::isfinite(v)) v = 0.0;
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 3);
  std::string s(buffer, result.ptr);
  // Callers negate y, so a plain 0 often arrives as -0.0; a value such as -0.0004 also rounds to
  // this text.
  if (s == "-0.000") s = "0.000";
  return s;
}

// Red is the lowest byte, so the bytes are turned round for SVG: 0xFF8040 becomes "#4080ff". Bits
// above the low 24 are ignored.
std::string Hex(uint32_t bbggrr) {
  static const char digits[] = "0123456789abcdef";
  const uint32_t r = bbggrr & 0xFF, g = (bbggrr >> 8) & 0xFF, b = (bbggrr >> 16) & 0xFF;
  std::string s = "#";
  for (uint32_t c : {r, g, b}) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// Text as XML character data: markup characters escaped, characters XML cannot carry dropped.
std::string Escaped(const std::u16string &text) {
  // The filter looks at single UTF-16 units, so both halves of a surrogate pair pass and the pair
  // reaches the conversion whole.
  std::u16string clean;
  for (char16_t c : text)
    if (c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF)) clean += c;
  std::string utf8 = Utf16ToUtf8(clean), out;
  // Bytes of multi-byte UTF-8 characters are 0x80 or above and cannot match a case here. One pass
  // over the source also keeps the "&" of an inserted entity from being escaped again.
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// The initial values are the look of a primitive whose layer cannot be opened.
struct LayerLook {
  VdCmColor color = VdCmColor::fromIndex(7);
  int16_t lineWeight = kDefaultLineWeight;
};

LayerLook LayerOf(const VdDbObjectId &id) {
  LayerLook look;
  VdDbLayerTableRecord *layer = nullptr;
  if (vdbOpenObject(layer, id, VdOpenMode::kForRead) != Vd_eOk) return look;
  look.color = layer->color();
  // A negative weight is a special value and not a width, so the default stays in place.
  // StrokeWidth relies on this: a layer's weight is never negative there.
  if (layer->lineWeight() >= 0) look.lineWeight = layer->lineWeight();
  layer->close();
  return look;
}

// A true colour wins at either level; only an index goes through the palette.
uint32_t ColourOf(const VdCmColor &color, const LayerLook &layer) {
  if (color.isTrueColor) return color.rgb;
  int16_t index = color.index;
  if (index == kVdColorByLayer) {
    if (layer.color.isTrueColor) return layer.color.rgb;
    index = layer.color.index;
  }
  // Tested after the layer's index was put in, so a layer's own index is held to 1..255 too. Index
  // 0, for example, ends as 7.
  if (index <= 0 || index > 255) index = 7;
  return HostPaletteColour(uint8_t(index));
}

// Hundredths of a millimetre to pixels: 25 gives 0.25 mm, and 0.25 * 96 / 25.4 is about 0.945.
double StrokeWidth(int16_t weight, const LayerLook &layer) {
  if (weight == kVdLnWtByLayer) weight = layer.lineWeight;
  if (weight < 0) weight = kDefaultLineWeight;
  return weight / 100.0 * 96.0 / 25.4;
}

struct Circle {
  double cx = 0.0, cy = 0.0, r = 0.0;
  bool ok = false;
};

// When ok is false there is no usable circle, and callers must fall back on the points themselves.
Circle ThroughThree(const VdGePoint3d &a, const VdGePoint3d &b, const VdGePoint3d &c) {
  Circle out;
  out.ok = VdGeCircleThroughPoints(a, b, c, &out.cx, &out.cy, &out.r);
  return out;
}

// Starts inside out, so the first finite point sets both the minimum and the maximum. A single
// point already makes it non-empty, with width and height 0.
struct Extents {
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  void add(double x, double y) {
    // One bad coordinate drops the whole point, so x and y limits always come from the same set of
    // points.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  bool empty() const { return !(minX <= maxX); }
};

void AddExtents(const VdGiPrimitive &p, Extents *e) {
  switch (p.kind) {
    case VdGiPrimitiveKind::kCircle:
    case VdGiPrimitiveKind::kArc: {
      // Circles and arcs must carry at least three points; the count is not tested here or in
      // Element.
      const Circle c = ThroughThree(p.points[0], p.points[1], p.points[2]);
      if (c.ok && p.kind == VdGiPrimitiveKind::kCircle) {
        e->add(c.cx - c.r, c.cy - c.r);
        e->add(c.cx + c.r, c.cy + c.r);
      }
      // Added even when no circle was found, as Element then draws straight lines between these
      // points.
      for (const VdGePoint3d &q : p.points) e->add(q.x, q.y);
      if (c.ok && p.kind == VdGiPrimitiveKind::kArc) {
        // The circle's extreme points in the four directions that the arc passes.
        const VdGePoint3d &a = p.points[0], &m = p.points[1], &b = p.points[2];
        // Cross product of the steps a to m and m to b, positive for a left turn. With a (1,0), m
        // (0,1), b (-1,0) it is 1 + 1 = 2, so anticlockwise.
        const bool anticlockwise = (m.x - a.x) * (b.y - m.y) - (m.y - a.y) * (b.x - m.x) > 0;
        const VdGePoint3d &from = anticlockwise ? a : b, &to = anticlockwise ? b : a;
        const double start = std::atan2(from.y - c.cy, from.x - c.cx), end = std::atan2(to.y - c.cy, to.x - c.cx);
        // Anticlockwise angle from a0 to a1. std::fmod keeps the sign of its first argument, so a
        // negative rest is lifted by a full turn: from 0 to -90 degrees gives 270.
        auto sweep = [](double a0, double a1) {
          double d = std::fmod(a1 - a0, 2 * kPi);
          return d < 0 ? d + 2 * kPi : d;
        };
        // k stands for right, top, left and bottom. For the half circle above, start is 0 and the
        // sweep 180 degrees: right, top and left are added, while bottom at 270 is not.
        for (int k = 0; k < 4; ++k)
          if (sweep(start, k * kPi / 2) <= sweep(start, end))
            e->add(c.cx + (k == 0 ? c.r : k == 2 ? -c.r : 0.0), c.cy + (k == 1 ? c.r : k == 3 ? -c.r : 0.0));
      }
      break;
    }
    case VdGiPrimitiveKind::kText: {
      // An estimate without font metrics, taking each UTF-16 unit as height times widthFactor
      // wide: 4 units of height 2.5 and factor 1 give 10.
      const double length = p.height * p.widthFactor * double(p.text.size());
      e->add(p.position.x, p.position.y);
      // The corner opposite the position: length along the direction, then height along its
      // left-hand normal (-y, x).
      e->add(p.position.x + p.direction.x * length - p.direction.y * p.height,
             p.position.y + p.direction.y * length + p.direction.x * p.height);
      break;
    }
    default:
      for (const VdGePoint3d &q : p.points) e->add(q.x, q.y);
  }
}

// Plan coordinates as SVG coordinates: y up becomes y down.
std::string Pt(double x, double y) { return Num(x) + "," + Num(-y); }

std::string Element(const VdGiPrimitive &p, const std::string &style, const std::string &colour) {
  switch (p.kind) {
    case VdGiPrimitiveKind::kPolyline:
    case VdGiPrimitiveKind::kPolygon: {
      if (p.points.size() == 1)  // a point
        return "<circle cx=\"" + Num(p.points[0].x) + "\" cy=\"" + Num(-p.points[0].y) + "\" r=\"0.500\" " + style +
               "/>";
      std::string points;
      for (const VdGePoint3d &q : p.points) points += (points.empty() ? "" : " ") + Pt(q.x, q.y);
      const char *tag = p.kind == VdGiPrimitiveKind::kPolygon ? "polygon" : "polyline";
      return std::string("<") + tag + " points=\"" + points + "\" " + style + "/>";
    }
    case VdGiPrimitiveKind::kCircle: {
      const Circle c = ThroughThree(p.points[0], p.points[1], p.points[2]);
      if (!c.ok) return "<polyline points=\"" + Pt(p.points[0].x, p.points[0].y) + " " + Pt(p.points[2].x, p.points[2].y) +
                        "\" " + style + "/>";
      return "<circle cx=\"" + Num(c.cx) + "\" cy=\"" + Num(-c.cy) + "\" r=\"" + Num(c.r) + "\" " + style + "/>";
    }
    case VdGiPrimitiveKind::kArc: {
      const VdGePoint3d &a = p.points[0], &m = p.points[1], &b = p.points[2];
      const Circle c = ThroughThree(a, m, b);
      if (!c.ok)
        return "<polyline points=\"" + Pt(a.x, a.y) + " " + Pt(m.x, m.y) + " " + Pt(b.x, b.y) + "\" " + style + "/>";
      // In plan (y up) an anticlockwise turn a, m, b draws clockwise on the page, SVG's negative sweep.
      const double turn = (m.x - a.x) * (b.y - m.y) - (m.y - a.y) * (b.x - m.x);
      // Mid point and centre on the same side of the chord a-b mean more than half a circle, SVG's
      // large-arc flag. From (1,0) through (-0.707,-0.707) to (0,1) about the origin the values
      // are about 2.41 and 1, both positive, so the 270 degree arc is large.
      const double chordSideMid = (b.x - a.x) * (m.y - a.y) - (b.y - a.y) * (m.x - a.x);
      const double chordSideCentre = (b.x - a.x) * (c.cy - a.y) - (b.y - a.y) * (c.cx - a.x);
      const bool large = (chordSideMid > 0) == (chordSideCentre > 0);
      return "<path d=\"M " + Pt(a.x, a.y) + " A " + Num(c.r) + " " + Num(c.r) + " 0 " + (large ? "1" : "0") + " " +
             (turn > 0 ? "0" : "1") + " " + Pt(b.x, b.y) + "\" " + style + "/>";
    }
    case VdGiPrimitiveKind::kText: {
      // SVG turns positive angles clockwise on the page, hence the negated angle below: direction
      // (0,1) is 90 degrees and gives rotate(-90) about the text's position.
      const double degrees = std::atan2(p.direction.y, p.direction.x) * 180.0 / kPi;
      return "<text x=\"" + Num(p.position.x) + "\" y=\"" + Num(-p.position.y) + "\" font-size=\"" + Num(p.height) +
             "\" transform=\"rotate(" + Num(-degrees) + " " + Num(p.position.x) + " " + Num(-p.position.y) +
             ")\" fill=\"" + colour + "\" stroke=\"none\">" + Escaped(p.text) + "</text>";
    }
  }
  return {};
}

}  // namespace

std::string vdSvgFromRecording(const VdGiRecording &recording, VdDbDatabase *) {
  Extents e;
  for (const VdGiPrimitive &p : recording.primitives) AddExtents(p, &e);
  // Kept when nothing has finite extents, since a viewBox of zero size would switch off rendering.
  double x = 0.0, y = 0.0, w = 1.0, h = 1.0;
  if (!e.empty()) {
    // At least one unit, so a lone point still gets a 2 by 2 box. Extents of 100 by 40 get a
    // margin of 5 and a box of 110 by 50.
    const double margin = std::max(1.0, 0.05 * std::max(e.maxX - e.minX, e.maxY - e.minY));
    x = e.minX - margin;
    // The plan's highest y is the page's top: with maxY 40 and margin 5 the box starts at -45.
    y = -(e.maxY + margin);
    w = e.maxX - e.minX + 2 * margin;
    h = e.maxY - e.minY + 2 * margin;
  }
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h) +
         "\">\n";
  for (const VdGiPrimitive &p : recording.primitives) {
    const LayerLook layer = LayerOf(p.traits.layer);
    const std::string colour = Hex(ColourOf(p.traits.color, layer));
    const bool filled = p.kind == VdGiPrimitiveKind::kPolygon && p.traits.fillType == kVdGiFillAlways;
    const std::string style = "fill=\"" + (filled ? colour : std::string("none")) + "\" stroke=\"" + colour +
                              "\" stroke-width=\"" + Num(StrokeWidth(p.traits.lineWeight, layer)) +
                              "\" vector-effect=\"non-scaling-stroke\"";
    // SVG paints in document order, so later primitives cover earlier ones.
    out += Element(p, style, colour) + "\n";
  }
  out += "</svg>\n";
  return out;
}

bool vdGiRecordingExtents(const VdGiRecording &recording, VdGePoint3d *lower, VdGePoint3d *upper) {
  Extents e;
  double minZ = INFINITY, maxZ = -INFINITY;
  for (const VdGiPrimitive &p : recording.primitives) {
    AddExtents(p, &e);
    for (const VdGePoint3d &q : p.points)
      if (std::isfinite(q.z)) minZ = std::min(minZ, q.z), maxZ = std::max(maxZ, q.z);
  }
  // lower and upper are left untouched in this case; otherwise either may be null.
  if (e.empty()) return false;
  // No point had a finite z, although the plan extents exist, as a text adds its position to them
  // and not to z.
  if (!(minZ <= maxZ)) minZ = maxZ = 0.0;
  if (lower) *lower = VdGePoint3d(e.minX, e.minY, minZ);
  if (upper) *upper = VdGePoint3d(e.maxX, e.maxY, maxZ);
  return true;
}

VdStatus vdSvgOut(VdDbDatabase *database, const char16_t *path) {
  if (!database) return Vd_eInvalidInput;
  VdGiRecording recording;
  // A failed regeneration returns before anything is written to path.
  if (VdStatus s = vdgiRegenerate(database->modelSpaceId(), &recording); s != Vd_eOk) return s;
  const std::string svg = vdSvgFromRecording(recording, database);
  return VdWriteFileReplacing(path, svg.data(), svg.size());
}
