/*
** Grips of engine objects: grip records and lists, tooltips, glyphs, dimensions, picking, the grip size
** of the current view and drawing an object's grips (see DWG_gengrip.h).
**
** Grips are allocated under this file's name. The glyph shapes are written as tables of vertices, each
** either a point of a frame turned by the glyph angle (multiples of the size) or a distance at a
** direction; the two octagon-like shapes of kinds -7 and -1 use absolute directions.
*/
#include "dwg/DWG_gengrip.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "db/DB_HostInterface.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_TOLERANCE.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The room of a built-in text formatted for a tooltip, in characters.
constexpr int32_t kTooltipTextChars = 2048;

// Grip colours (GetRGBColour codes).
constexpr int32_t kCurrentGripColour = 1;   // red
constexpr int32_t kIndexedGripColour = 5;   // blue
constexpr int32_t kPlainGripColour = 3;     // green
constexpr int32_t kTooltipColour = 7;       // white

// The shape tables give directions in degrees while VectorEnd and atan2 work in radians, so a
// table's 45 becomes about 0.785.
constexpr double kDegree = GEN_PI / 180.0;

// ---- Glyph shapes ------------------------------------------------------------------------------------

// One vertex of a shape: frame point (x, y) in multiples of the size, or (polar) distance x times the
// size at the direction y degrees from the shape's angle.
struct GlyphVertex {
  double x;
  double y;
};

struct GlyphShapeSlot {
  bool polar;
  // An open slot gets Closed 0 in FillShapeSlot, and DrawGlyph then draws it as a line without
  // fill.
  bool open;
  std::vector<GlyphVertex> vertices;
};

// The slots of one glyph kind (at most three are used).
struct GlyphShape {
  // Entries not listed in an initialiser are null, and GetDwgEntityGripGlyph skips them. Entry 0
  // is drawn last and so lies on top of the others.
  const GlyphShapeSlot *slots[3];
};

const double kRoot2 = std::sqrt(2.0);
const double kNotchOuter = std::sqrt(1.25);          // a of the notched cross
// About 0.471; at 45 degrees this puts the notch at (1/3, 1/3) of the size, well inside the outer
// points at 1.118.
const double kNotchInner = std::sqrt(2.0) / 3.0;     // b of the notched cross
// About 2.121; at 45 degrees this is the frame point (1.5, 1.5), the back corner of an arrow head
// whose tip lies at 3.
const double kArrowC = 1.5 * std::sqrt(2.0);         // c of the arrows
const double kArrowD = std::sqrt(0.75 * 0.75 + 1.5 * 1.5);  // d of the arrows

const GlyphShapeSlot kSquare{false, false, {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}};
const GlyphShapeSlot kDiamond{false, false, {{0, 1}, {-2, 0}, {0, -1}, {2, 0}}};

// The slots of a glyph kind (the square for kinds without a shape of their own); kinds -7 and -1 are
// built apart.
GlyphShape ShapeOf(int32_t kind) {
  // The slots are static because GlyphShape holds only pointers to them; as locals they would be
  // gone once the function returned.
  static const GlyphShapeSlot notchedCross{
      true, false,
      {{kNotchOuter, 30},   {kNotchInner, 45},   {kNotchOuter, 60},   {kNotchOuter, 120},
       {kNotchInner, 135},  {kNotchOuter, 150},  {kNotchOuter, -150}, {kNotchInner, -135},
       {kNotchOuter, -120}, {kNotchOuter, -60},  {kNotchInner, -45},  {kNotchOuter, -30}}};
  static const GlyphShapeSlot octagon{
      true, false, {{1.25, 0}, {1.25, 45}, {1.25, 90}, {1.25, 135}, {1.25, 180}, {1.25, 225}, {1.25, 270}, {1.25, 315}}};
  static const GlyphShapeSlot bar{false, false, {{1.5, 0.5}, {-1.5, 0.5}, {-1.5, -0.5}, {1.5, -0.5}}};
  static const GlyphShapeSlot cross{false,
                                    false,
                                    {{0.5, 0.5},
                                     {0.5, 1.5},
                                     {-0.5, 1.5},
                                     {-0.5, 0.5},
                                     {-1.5, 0.5},
                                     {-1.5, -0.5},
                                     {-0.5, -0.5},
                                     {-0.5, -1.5},
                                     {0.5, -1.5},
                                     {0.5, -0.5},
                                     {1.5, -0.5},
                                     {1.5, 0.5}}};
  static const GlyphShapeSlot triangle{false, false, {{-1, 1}, {-1, -1}, {2, 0}}};
  static const GlyphShapeSlot arrow{
      true, false, {{kArrowC, 45}, {kArrowD, 30}, {kArrowD, 150}, {kArrowD, -150}, {kArrowD, -30}, {kArrowC, -45}, {3, 0}}};
  static const GlyphShapeSlot doubleArrow{true,
                                          false,
                                          {{kArrowC, 45},
                                           {kArrowD, 30},
                                           {kArrowD, 150},
                                           {kArrowC, 135},
                                           {3, 180},
                                           {kArrowC, -135},
                                           {kArrowD, -150},
                                           {kArrowD, -30},
                                           {kArrowC, -45},
                                           {3, 0}}};
  static const GlyphShapeSlot pointer{false, false, {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}, {2, 0}}};
  static const GlyphShapeSlot leftTick{false, true, {{-2, 1}, {-2, -1}}};
  static const GlyphShapeSlot rightTick{false, true, {{2, 1}, {2, -1}}};
  // Two points at distance 2, at 45 and -45 degrees. The slot counts as closed, but with fewer
  // than three vertices DrawGlyph leaves it unfilled and it shows as a single line.
  static const GlyphShapeSlot slantBar{false, false, {{kRoot2, kRoot2}, {kRoot2, -kRoot2}}};
  switch (kind) {
    case -6: return {{&notchedCross}};
    case -5: return {{&octagon}};
    case -4: return {{&bar}};
    case -3: return {{&cross}};
    case 1: return {{&triangle}};
    case 2: return {{&arrow}};
    case 3: return {{&doubleArrow}};
    case 4: return {{&pointer}};
    case 5: return {{&kDiamond}};
    // The ticks stand at x = -2 and x = 2, just where the diamond has its left and right tips.
    case 6: return {{&kDiamond, &leftTick, &rightTick}};
    // The bar comes before the diamond because DrawGlyph goes from the last slot to the first: the
    // filled diamond is drawn first and cannot cover the bar.
    case 7: return {{&slantBar, &kDiamond}};
    default: return {{&kSquare}};
  }
}

// The bulge of 0 makes the segment between neighbouring points straight; round shapes are
// therefore made of many points.
void AddGlyphPoint(sPLine *polyline, const sPoint *centre, double distance, double angle) {
  sPoint p;
  VectorEnd(centre, distance, angle, &p);
  polyline->Add(&p, 0.0, 0, 0, nullptr);
}

void FillShapeSlot(sPLine *polyline, const GlyphShapeSlot &slot, const sPoint *centre, double size, double angle) {
  polyline->Closed = slot.open ? 0 : 1;
  for (const GlyphVertex &v : slot.vertices) {
    // Both forms end as a distance and a direction from the centre, so turning a shape is just
    // adding the angle. The frame point (-1, 1) becomes distance 1.414 at 135 degrees; with a size
    // of 2 and an angle of 90 degrees it lands 2.83 from the centre at 225 degrees.
    if (slot.polar)
      AddGlyphPoint(polyline, centre, v.x * size, angle + v.y * kDegree);
    else
      AddGlyphPoint(polyline, centre, std::hypot(v.x, v.y) * size, angle + std::atan2(v.y, v.x));
  }
}

// ---- Tooltips ----------------------------------------------------------------------------------------

// The built-in text of id with argument (may be null) as its %1; empty for an unknown id.
std::u16string CoreText(uint32_t id, const char16_t *argument) {
  std::u16string text(size_t(kTooltipTextChars), u'\0');
  // The room is passed in bytes, not characters: 2048 characters make 4096.
  GetPNCoreString(id, text.data(), int32_t(text.size() * sizeof(char16_t)), argument, nullptr, nullptr, nullptr);
  // The string still has its full 2048 characters here. Without the cut at the first terminator,
  // text appended later would stand behind a run of zeros and never be seen.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

// Once, when the grip is made: the owner kind's name and the built-in text (the given text as its %1)
// become the grip text, and the text id is negated.
void BuildDwgEntityGripTooltip(DwgEntityGrip *grip) {
  // Only a positive id is expanded. With id 0 the given text stays as it is, and a negative id
  // marks a text already built, so a second call cannot wrap the text again.
  if (!grip->Owner || grip->TooltipTextID <= 0) return;
  sChar *given = grip->Tooltip;
  // Detaching the given text lets the new one start from nothing while the old one is still needed
  // as the argument of CoreText; it is released only after that use.
  grip->Tooltip = nullptr;
  char16_t name[kDwgEntityNameChars];
  DwgEntityNameFromStructID(RecordHeader(grip->Owner)->StructID, name);
  AddTosChar(SCHAR_TAG, &grip->Tooltip, name);
  AddTosChar(SCHAR_TAG, &grip->Tooltip, u"\n");
  AddTosChar(SCHAR_TAG, &grip->Tooltip, CoreText(uint32_t(grip->TooltipTextID), sCharPtr(given)).c_str());
  AddTosChar(SCHAR_TAG, &grip->Tooltip, u"\n");
  DropsChar(&given);
  // For example 120 becomes -120. ShownTooltip still finds built-in text 120 through the
  // magnitude, now with the built text as its argument.
  grip->TooltipTextID = -grip->TooltipTextID;
}

// The text shown for the current grip.
std::u16string ShownTooltip(const DwgEntityGrip *grip) {
  const std::u16string own = sCharPtr(grip->Tooltip);
  if (grip->TooltipTextID == 0) return own;
  // The magnitude of any 32-bit id, the most negative one included.
  const uint32_t id = grip->TooltipTextID < 0 ? 0u - uint32_t(grip->TooltipTextID) : uint32_t(grip->TooltipTextID);
  std::u16string text = CoreText(id, own.c_str());
  // A text starting with a plus sign is shown twice over: as the argument inside the built-in text
  // and again on a line of its own below it.
  if (!own.empty() && own[0] == u'+') text += u"\n" + own;
  return text;
}

// ---- Drawing -----------------------------------------------------------------------------------------

// Hands the context's scratch polyline to the callback as a polyline primitive; false once the walk is
// stopped.
bool DrawScratchPolyline(DoFuncData *context, EntityAttribDetails *attributes) {
  // The caller fills this polyline before the call and must empty it afterwards, also when the
  // walk was stopped; the next shape would otherwise be appended to this one.
  sPLine *scratch = &context->OutlineCache[0];
  context->Kind = DOFUNC_Polyline;
  context->Polyline = scratch;
  context->Callback(context);
  if (context->Aborted) return false;
  if (context->Filled) {
    // The fill is outlined in the inverted colour, so that the grip stands out on any background.
    context->Filled = 0;
    // DrawMelbrinCadEntityGrips points the context at these attributes, so the callback sees the
    // change. The exclusive or flips all 24 colour bits: 0xFF0000 becomes 0x00FFFF.
    const int32_t colour = attributes->Colour;
    attributes->Colour = colour ^ 0xFFFFFF;
    // Kind and polyline are set again so that the second call does not depend on what the callback
    // left in the context.
    context->Kind = DOFUNC_Polyline;
    context->Polyline = scratch;
    context->Callback(context);
    // The colour goes back before the stop is tested, so the remaining slots and the anchor line
    // are drawn in the grip's own colour.
    attributes->Colour = colour;
    if (context->Aborted) return false;
  }
  return true;
}

bool DrawGlyph(DoFuncData *context, EntityAttribDetails *attributes, const DwgEntityGrip *grip, double size) {
  // The glyph must start out empty, because GetDwgEntityGripGlyph first drops whatever vertices it
  // finds in it.
  DwgEntityGripGlyph glyph{};
  // The angle 0 matters only to kinds that are not positive; positive kinds turn by the grip's own
  // GlyphAngle.
  GetDwgEntityGripGlyph(grip, size, 0.0, &glyph);
  bool going = true;
  sPLine *scratch = &context->OutlineCache[0];
  // Going backwards puts slot 0 on top. A stopped walk ends the loop through the condition rather
  // than a return, so the glyph is still dropped below.
  for (int32_t i = kDwgGripGlyphDrawnSlots - 1; i >= 0 && going; --i) {
    const sPLine &slot = glyph.Slots[i].PLine;
    if (!slot.GetFirstVertex()) continue;
    for (const sPLineVertex *v = slot.GetFirstVertex(); v; v = v->NextVertex()) scratch->Add(&v->Point, v->Bulge, 0, 0, nullptr);
    // A fill needs an area: open slots and closed ones with fewer than three vertices are drawn as
    // lines.
    const bool filled = slot.Closed && slot.Vertexes() >= 3;
    context->Closed = filled ? 1 : 0;
    context->Filled = filled ? 1 : 0;
    going = DrawScratchPolyline(context, attributes);
    DropsPLineVertexList(scratch);
  }
  DropDwgEntityGripGlyph(&glyph);
  return going;
}

bool DrawAnchor(DoFuncData *context, EntityAttribDetails *attributes, const DwgEntityGrip *grip) {
  // True means that the walk goes on, not that something was drawn.
  if (grip->AnchorKind == 0) return true;
  sPLine *scratch = &context->OutlineCache[0];
  scratch->Add(&grip->Point, 0.0, 0, 0, nullptr);
  scratch->Add(&grip->AnchorPoint, 0.0, 0, 0, nullptr);
  context->Closed = 0;
  context->Filled = 0;
  const bool going = DrawScratchPolyline(context, attributes);
  DropsPLineVertexList(scratch);
  return going;
}

// The tooltip lines below and right of the grip, up to the first empty line.
bool DrawTooltip(DoFuncData *context, EntityAttribDetails *attributes, const DwgEntityGrip *grip, double size) {
  const std::u16string text = ShownTooltip(grip);
  // The grip's colour is overwritten and not put back. That works because the tooltip is the last
  // thing drawn for a grip and the caller sets the colour anew for the next one.
  attributes->Colour = GetRGBColour(kTooltipColour);
  const double height = 2.0 * size;
  sPoint at = grip->Point;
  size_t start = 0;
  bool going = true;
  while (going && start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    // This also ends the loop at a doubled line break, so text behind an empty line is not shown.
    if (end == start) break;
    std::u16string line = text.substr(start, end - start);
    if (line.size() > size_t(kDoFuncTextMaxChars)) line.resize(size_t(kDoFuncTextMaxChars));
    // The width is an estimate of 0.6 heights per character, counted after the line was cut: 10
    // characters at height 2 give 12.
    const double width = double(line.size()) * 0.6 * height;
    sPoint right, corner, top;
    // The text box is built from its lower left to its upper right corner. With size 1 (height 2),
    // a grip at (0, 0) and five characters, corner is (3, -3) and top is (9, -1); right is reused
    // on the way.
    VectorEnd(&at, 3.0 * size, 0.0, &right);
    VectorEnd(&right, 1.5 * height, -GEN_HALF_PI, &corner);
    VectorEnd(&corner, width, 0.0, &right);
    VectorEnd(&right, height, GEN_HALF_PI, &top);
    DoFuncDrawText(context, corner, top, height, width, line.c_str());
    going = !context->Aborted;
    // The next line starts 1.1 heights lower, which leaves a gap of a tenth of the height between
    // lines.
    VectorEnd(&at, 1.1 * height, -GEN_HALF_PI, &at);
    start = end + 1;
  }
  return going;
}

// Only the id is written here. The slot is not taken until the caller sets its Kind, so each
// caller must do that at once. When no slot is free the result is null, and the callers drop the
// dimension yet still return 1.
DwgEntityGripDimension *FreeDimensionSlot(DwgEntityGrip *grip, uint32_t dimensionID) {
  if (!grip || dimensionID == 0) return nullptr;
  for (DwgEntityGripDimension &d : grip->Dimensions)
    if (d.Kind == DWGGRIPDIM_Free) {
      d.DimensionID = dimensionID;
      return &d;
    }
  return nullptr;
}

}  // namespace

// ---- Grips and lists ---------------------------------------------------------------------------------

DwgEntityGrip *NewDwgEntityGrip(DwgEntityGripList *list, DwgEntity *owner, uint32_t gripType, uint32_t gripIndex,
                                const sPoint *point, int32_t textID, const char16_t *text) {
  if (!list || !point) return nullptr;
  // The list is marked before the allocation, so it counts as changed even when no grip could be
  // made.
  list->Changed = 1;
  auto *grip = static_cast<DwgEntityGrip *>(
      AllocateMemory(STRUCTID_DwgEntityGrip, int32_t(sizeof(DwgEntityGrip)), __FILE__, __LINE__));
  if (!grip) return nullptr;
  AddToLList(grip, &list->Grips);
  grip->Owner = owner;
  grip->GripType = gripType;
  grip->GripIndex = gripIndex;
  grip->Point = *point;
  grip->TooltipTextID = textID;
  grip->Reserved = -1;
  CopyTosChar(SCHAR_TAG, &grip->Tooltip, text);
  // This has to come last: it reads the owner, the text id and the text set above.
  BuildDwgEntityGripTooltip(grip);
  return grip;
}

int32_t ReleaseDwgEntityGripList(DwgEntityGripList *list) {
  if (!list) return 1;
  // Each tooltip is an allocation of its own and must go while the grips can still be walked;
  // after the list memory is released they can no longer be reached.
  for (auto *grip = static_cast<DwgEntityGrip *>(list->Grips.Head); grip; grip = NextRecord(grip))
    DropsChar(&grip->Tooltip);
  ReleaseListMemory(list->Grips.Head, nullptr, __FILE__, __LINE__);
  InitalizeLList(&list->Grips);
  list->Changed = 1;
  return 1;
}

int32_t ReleaseMelbrinCadEntityGripList(HostInterfaceData *host) {
  if (!host) return 1;
  // The active grip points into the list released next, so it is cleared first and cannot dangle.
  host->ActiveGrip = nullptr;
  return ReleaseDwgEntityGripList(&host->Grips);
}

void DropDwgEntityGrip(DwgEntityGrip *grip) {
  if (!grip) return;
  DropsChar(&grip->Tooltip);
  // The grip is unlinked before its memory goes, since its neighbours still link to it.
  RemoveFromList(grip);
  ReleaseMemory(grip, __FILE__, __LINE__);
}

DwgEntityGrip *SelectDwgEntityGrip(DwgEntityGripList *list, const sPoint *pick, double tolerance) {
  if (!list || !pick) return nullptr;
  // A tolerance of 0 switches both limits off, and the nearest grip is taken however far away it
  // is.
  const bool applies = tolerance != 0.0;  // a NaN applies too, and then nothing lies inside
  auto outside = [&](const DwgEntityGrip *g) {
    return applies && !(std::fabs(g->Point.x - pick->x) < tolerance && std::fabs(g->Point.y - pick->y) < tolerance);
  };
  DwgEntityGrip *best = nullptr;
  double bestDistance = 1e39;
  for (auto *grip = static_cast<DwgEntityGrip *>(list->Grips.Head); grip; grip = NextRecord(grip)) {
    // The mark is cleared before the box test, so every grip loses its old selection and a pick
    // that hits nothing leaves none selected.
    grip->Selected = 0;
    if (outside(grip)) continue;
    const double d = Distance2DSQRD(&grip->Point, pick);
    // The comparison is strict, so of several grips at the same distance the first in the list
    // wins.
    if (d < bestDistance) {
      best = grip;
      bestDistance = d;
    }
  }
  // The box test lets corners through that lie outside the circle. With tolerance 5, a grip 4 away
  // in both x and y passes the box, but its squared distance 32 exceeds 25 and nothing is picked.
  if (!best || (applies && bestDistance > tolerance * tolerance)) return nullptr;
  // The spread of the whole list is the scale for deciding whether two grips share a place. All
  // grips found at the picked one's place are marked, though only one is returned.
  const double extent = DwgEntityGripListExtent(list);
  for (auto *grip = static_cast<DwgEntityGrip *>(list->Grips.Head); grip; grip = NextRecord(grip))
    if (!outside(grip) && DwgEntityGripsAtOnePlace(grip->Point, best->Point, extent)) grip->Selected = 1;
  return best;
}

double DwgEntityGripListExtent(const DwgEntityGripList *list) {
  auto *first = list ? static_cast<DwgEntityGrip *>(list->Grips.Head) : nullptr;
  if (!first) return 0.0;
  double x0 = first->Point.x, x1 = x0, y0 = first->Point.y, y1 = y0;
  for (auto *grip = first; grip; grip = NextRecord(grip)) {
    // fmin and fmax return the other operand when one is a NaN, so a grip with an undefined
    // coordinate does not spoil the extent.
    x0 = std::fmin(x0, grip->Point.x), x1 = std::fmax(x1, grip->Point.x);
    y0 = std::fmin(y0, grip->Point.y), y1 = std::fmax(y1, grip->Point.y);
  }
  // The longer side counts: grips at (0, 0) and (10, 4) give 10, and a single grip gives 0.
  return std::fmax(x1 - x0, y1 - y0);
}

bool DwgEntityGripsAtOnePlace(const sPoint &a, const sPoint &b, double extent) {
  return PlanPointsCoincide(&a, &b, extent);
}

int32_t SetDwgEntityGripAnchor(DwgEntityGrip *grip, uint32_t anchorKind, const sPoint *anchor) {
  if (!grip || !anchor) return 1;
  // Kind 0 means no anchor: DrawAnchor then draws nothing, whatever the point is.
  grip->AnchorKind = int32_t(anchorKind);
  grip->AnchorPoint = *anchor;
  return 1;
}

int32_t SetDwgEntityGripGlyph(DwgEntityGrip *grip, int32_t glyphKind, double glyphAngle) {
  if (!grip) return 1;
  grip->GlyphKind = glyphKind;
  // The angle is in radians and takes effect only for a glyph kind above 0.
  grip->GlyphAngle = glyphAngle;
  return 1;
}

// ---- Dimensions --------------------------------------------------------------------------------------

int32_t AddDwgEntityGripDimAngle(DwgEntityGrip *grip, uint32_t dimensionID, const sPoint *centre,
                                 double referenceAngle, double lower, double upper, double value, uint32_t flags) {
  if (!centre) return 1;
  if (DwgEntityGripDimension *d = FreeDimensionSlot(grip, dimensionID)) {
    // Setting the kind is what takes the slot; until then the next call would find it free again.
    d->Kind = DWGGRIPDIM_Angle;
    d->Point = *centre;
    d->Angle = referenceAngle;
    d->Lower = lower;
    d->Upper = upper;
    d->Value = value;
    d->Flags = flags;
  }
  return 1;
}

int32_t AddDwgEntityGripDimCircleRadius(DwgEntityGrip *grip, uint32_t dimensionID, const sPoint *centre) {
  if (!centre) return 1;
  if (DwgEntityGripDimension *d = FreeDimensionSlot(grip, dimensionID)) {
    d->Kind = DWGGRIPDIM_CircleRadius;
    d->Point = *centre;
  }
  return 1;
}

int32_t AddDwgEntityGripDimOffset(DwgEntityGrip *grip, uint32_t dimensionID, const sPoint *point, double offset) {
  if (!point) return 1;
  if (DwgEntityGripDimension *d = FreeDimensionSlot(grip, dimensionID)) {
    d->Kind = DWGGRIPDIM_Offset;
    d->Point = *point;
    d->Value = offset;
  }
  return 1;
}

int32_t AddDwgEntityGripDimLineOffset(DwgEntityGrip *grip, uint32_t dimensionID, const sPoint *from,
                                      const sPoint *towards, double offset) {
  if (!from || !towards) return 1;
  if (DwgEntityGripDimension *d = FreeDimensionSlot(grip, dimensionID)) {
    d->Kind = DWGGRIPDIM_LineOffset;
    d->Point = *from;
    // The direction is kept in radians: from (0, 0) towards (0, 5) it is half of pi. Only the
    // direction of the second point is stored, not its distance.
    d->Angle = std::atan2(towards->y - from->y, towards->x - from->x);
    d->Value = offset;
  }
  return 1;
}

// ---- Glyphs ------------------------------------------------------------------------------------------

int32_t GetDwgEntityGripGlyph(const DwgEntityGrip *grip, double size, double angle, DwgEntityGripGlyph *glyph) {
  if (!glyph) return 1;
  // The old glyph is dropped before the other arguments are tested, so a null grip or a size of 0
  // yields an empty glyph rather than the previous shape.
  DropDwgEntityGripGlyph(glyph);
  if (!grip || size == 0.0) return 1;
  const sPoint *centre = &grip->Point;
  // For kind 2 with a GlyphAngle of 90 degrees, the arrow's tip lies 3 sizes straight above the
  // grip, whatever angle the caller passed.
  const double theta = grip->GlyphKind > 0 ? grip->GlyphAngle : angle;
  if (grip->GlyphKind == -7) {
    // Two rings of eleven points, joined at 0 degrees; they do not turn.
    sPLine *rings = &glyph->Slots[0].PLine;
    // Ten steps of 36 degrees bring the eleventh point back onto the first, which closes each ring
    // by itself. The path then steps from radius 0.75 to 1.25 at 0 degrees, so one polyline holds
    // both rings.
    for (double radius : {0.75 * size, 1.25 * size})
      for (int32_t k = 0; k <= 10; ++k) AddGlyphPoint(rings, centre, radius, k * 36.0 * kDegree);
    return 1;
  }
  if (grip->GlyphKind == -1) {
    sPLine *octagon = &glyph->Slots[0].PLine;
    octagon->Closed = 1;
    // The points run clockwise from 315 degrees down to 0, and the caller's angle is left out,
    // unlike for the octagon of kind -5.
    for (int32_t k = 7; k >= 0; --k) AddGlyphPoint(octagon, centre, 1.25 * size, k * 45.0 * kDegree);
    return 1;
  }
  int32_t slot = 0;
  // The slot number advances only for shapes that exist, so the filled slots stand together from
  // 0.
  for (const GlyphShapeSlot *shape : ShapeOf(grip->GlyphKind).slots)
    if (shape) FillShapeSlot(&glyph->Slots[slot++].PLine, *shape, centre, size, theta);
  return 1;
}

int32_t DropDwgEntityGripGlyph(DwgEntityGripGlyph *glyph) {
  if (!glyph) return 1;
  // The vertices are released before the glyph is reset, because the reset overwrites the pointers
  // to them.
  for (int32_t i = 0; i < kDwgGripGlyphDrawnSlots; ++i) DropsPLineVertexList(&glyph->Slots[i].PLine);
  *glyph = DwgEntityGripGlyph{};
  return 1;
}

// ---- View grip size and drawing ----------------------------------------------------------------------

double CurrentViewGripSize() {
  // Both values start at 0 so that details the host does not supply lead to the fallbacks below.
  double viewSize = 0.0;
  int32_t pixels = 0;
  GetHostCadViewDetails(&viewSize, &pixels, nullptr, nullptr, nullptr);
  // A view size of 1000 over 500 pixels gives 2 units per pixel. Without a pixel count 500 is
  // assumed, which also avoids a division by zero; without a view size the result is 0.5.
  const double unitsPerPixel = viewSize == 0.0 ? 0.5 : pixels == 0 ? viewSize / 500.0 : viewSize / double(pixels);
  // A plain grip is ten pixels wide and the size is half of that, measured from its centre: 2
  // units per pixel give 10.
  return unitsPerPixel * 10.0 * 0.5;
}

int32_t CalcCurrentViewGripSize(DoFuncData *, void *, double *size, uint64_t *word) {
  if (size) *size = CurrentViewGripSize();
  if (word) *word = 0;
  return 1;
}

int32_t DrawMelbrinCadEntityGrips(DoFuncData *context, MelbrinCadEntity *entity) {
  if (!context || !entity || !context->Callback) return 1;
  EntityAttribDetails *oldAttributes = context->Attributes;
  const int32_t oldGripFlag = context->DrawingGrips;
  EntityAttribDetails attributes{};
  context->Attributes = &attributes;
  context->DrawingGrips = 1;
  const double size = CurrentViewGripSize();
  const HostInterfaceData &host = entity->HostData;
  // A context that is already stopped draws no grip, and the result is 0.
  bool going = !context->Aborted;
  for (auto *grip = static_cast<DwgEntityGrip *>(host.Grips.Grips.Head); grip && going; grip = NextRecord(grip)) {
    const bool current = grip == host.ActiveGrip;
    // Being the current grip outranks having a type or an index, and it also overrides the grip's
    // own colour below.
    const int32_t colour = current                                    ? kCurrentGripColour
                           : (grip->GripType != 0 || grip->GripIndex != 0) ? kIndexedGripColour
                                                                          : kPlainGripColour;
    // A grip with a colour of its own keeps it unless it is the current one.
    attributes.Colour = !current && grip->Colour > 0 ? grip->Colour : GetRGBColour(colour);
    // The anchor line is drawn only if the glyph did not stop the walk, and the tooltip follows
    // only for the current grip.
    going = DrawGlyph(context, &attributes, grip, size) && DrawAnchor(context, &attributes, grip);
    if (going && current) going = DrawTooltip(context, &attributes, grip, size);
  }
  // This runs after a stopped walk as well: the attributes are a local of this function, and the
  // context must not keep pointing at them.
  context->Attributes = oldAttributes;
  context->DrawingGrips = oldGripFlag;
  return going ? 1 : 0;
}

int32_t DwgEntityGripEditStopped() {
  // Without the globals there are no registered kinds to tell, and that counts as done.
  if (!gGlobals) return 1;
  for (auto *kind = static_cast<DwgExternalEntityFunctions *>(gGlobals->ExternalEntityFunctions.Head); kind;
       kind = NextRecord(kind))
    if (kind->GripEditStopped) kind->GripEditStopped(0);
  return 1;
}

MelbrinCadEntity *MelbrinCadEntityOfRecord(void *record) {
  // The allocated size is compared by magnitude because it may be negative. A record smaller than
  // MelbrinCadEntity gives null, since reading it as one would run past its end.
  if (!record || std::abs(RecordHeader(record)->AllocatedSize) < int32_t(sizeof(MelbrinCadEntity))) return nullptr;
  return static_cast<MelbrinCadEntity *>(record);
}
