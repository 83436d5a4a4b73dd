/*
** Airport stand drawing (see PBB_DRAW.h). The primitives go through a few emitters here that hand the
** context's current primitive to its callback; a callback answering 0 sets the context's stop flag, and
** every routine returns at once once it is set.
*/
#include "pbb/PBB_DRAW.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_styles.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_gengrip.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_POINTS.h"
#include "inc/StructIDs.h"
#include "pbb/PBB_KINEMATICS.h"
#include "pbb/PBB_MEMORY.h"
#include "platform/win/WinString.h"
#include "rpt/RPT_MAIN.h"
#include "rpt/RPT_drawAtbs.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Lengths held in library units become drawing units when multiplied by StandUnitFactor, so
// kLibraryMetre times that factor, the m of the routines below, is one metre on the drawing.
constexpr double kLibraryMetre = 1000000.0;  // micrometres
// Library angles count thousandths of a degree: 90000 * pi / 180000 gives pi / 2, a quarter turn.
constexpr double kRadiansPerLibraryAngle = GEN_PI / 180000.0;
constexpr double kQuarterTurn = GEN_HALF_PI;
constexpr double kEighthTurn = GEN_PI / 4.0;
// Label: 3 m from its point, 1 m high, 0.8 of the height per character.
constexpr double kLabelDistance = 3.0, kLabelHeight = 1.0, kLabelCharacterWidth = 0.8;
// Tunnel boxes narrow by 0.15 m each; the bellows are 0.4 m deep with six pleats.
constexpr double kTunnelBoxStep = 0.15, kBellowsDepth = 0.4;
constexpr int32_t kBellowsPleats = 6;
// Swing sectors: radius 1.25 x the parent's rotunda radius, the next one 0.3 further out, radii 0.25
// beyond the arc (drawing units, unscaled).
constexpr double kSwingRadiusFactor = 1.25, kSwingStep = 0.3, kSwingExtension = 0.25;
// Origin marker 1 m, service marker 0.75 m (each reaching that far both sides of its point).
constexpr double kOriginMarker = 1.0, kServiceMarker = 0.75;
// The cross on a door that its bridge cannot reach reaches 1 m each way.
constexpr double kUnreachableMark = 1.0;
// A stair count beyond this (a damaged leg) is drawn with this many steps.
constexpr int32_t kMaxStairSteps = 1000;
// A nested box count beyond this is as good as endless: the boxes run out of width long before.
constexpr double kMaxTunnelBoxes = 1.0e6;

// Leg flag bits of the stairs (8: has a platform and stairs, 16: on the left, 32: stairs run forward).
constexpr int32_t kLegStairs = 0x8, kLegStairsLeft = 0x10, kLegStairsForward = 0x20;

// Pairs of object attribute type and stand style, searched from the top by StandAttribTypeStyle. A
// type without a row here falls back to the general aircraft attribute style.
constexpr struct {
  int32_t type, style;
} kAttribTypeStyles[] = {
    {103, 10630},   {10301, 10631}, {10302, 10632}, {10303, 10633}, {10304, 10634}, {10305, 10635},
    {10306, 10636}, {10307, 10637}, {10308, 10638}, {10309, 10639}, {10350, 10640}, {10450, 10770},
    {104, 10750},   {10401, 10751}, {10402, 10752}, {10403, 10753}, {10404, 10754}, {10405, 10755},
    {10406, 10756}, {10407, 10757}, {10408, 10758}, {10409, 10759}, {10410, 10760}, {10411, 10761},
    {10412, 10762},
};

bool Stopped(const DoFuncData *c) { return c->Aborted != 0; }
bool NotDrawn(uint16_t drawFlags) { return (drawFlags & kStandItemNotDrawn) != 0; }

// A negative distance goes backwards along the angle, which CentredLine and the label placement
// rely on. The z of p is kept.
sPoint Along(const sPoint &p, double distance, double angle) {
  return sPoint{p.x + distance * std::cos(angle), p.y + distance * std::sin(angle), p.z};
}

// A frame: origin, x along angle, y to its left.
struct Frame {
  sPoint origin;
  double angle;
  // Negative y lies to the right. With the angle at 90 degrees, At(2, 1) goes 2 up and then 1 to
  // the left, ending at origin + (-1, 2).
  sPoint At(double x, double y) const { return Along(Along(origin, x, angle), y, angle + kQuarterTurn); }
};

// Hands the context's primitive of kind to the callback; an answer of 0 stops the walk.
int32_t Emit(DoFuncData *c, int32_t kind) {
  c->Kind = kind;
  // Without a callback the primitive counts as accepted, so the walk goes on.
  const int32_t result = c->Callback ? c->Callback(c) : 1;
  c->Kind = DOFUNC_None;
  if (result == 0) c->Aborted = 1;
  // The answer comes from the stop flag and not from result, so a callback that sets Aborted
  // itself also ends the walk, even if it answered non-zero.
  return Stopped(c) ? 0 : 1;
}

// The points are copied into the context's one shared outline buffer, which is lent to the
// callback through c->Polyline for the length of the call only. Fewer than two points draw nothing
// but count as success, so the caller carries on.
int32_t Polyline(DoFuncData *c, const sPoint *points, size_t n, bool closed) {
  if (Stopped(c)) return 0;
  if (n < 2) return 1;
  sPLine &buffer = c->OutlineCache[0];
  // The buffer is reused by each polyline, so vertices left from earlier use must go first or they
  // would join this outline.
  DropsPLineVertexList(&buffer);
  for (size_t i = 0; i < n; ++i) buffer.Add(&points[i], 0.0, 0, 0, nullptr);
  buffer.Closed = closed ? 1 : 0;
  c->Polyline = &buffer;
  c->Closed = closed ? 1 : 0;
  c->Filled = 0;
  const int32_t result = Emit(c, DOFUNC_Polyline);
  // The pointer and the closed flag are taken back before the vertices are dropped, so the context
  // does not go on offering an emptied outline.
  c->Polyline = nullptr;
  c->Closed = 0;
  DropsPLineVertexList(&buffer);
  return result;
}
int32_t Polyline(DoFuncData *c, const std::vector<sPoint> &points, bool closed) {
  return Polyline(c, points.data(), points.size(), closed);
}
int32_t Line(DoFuncData *c, const sPoint &a, const sPoint &b) {
  const sPoint points[2] = {a, b};
  return Polyline(c, points, 2, false);
}
// A line of length 2 reach centred on centre along angle.
int32_t CentredLine(DoFuncData *c, const sPoint &centre, double reach, double angle) {
  return Line(c, Along(centre, -reach, angle), Along(centre, reach, angle));
}
int32_t Circle(DoFuncData *c, const sPoint &centre, double radius) {
  if (Stopped(c)) return 0;
  // Written as a negated test so that a NaN radius is turned away as well as zero and negative
  // ones. Nothing is drawn, yet the answer is 1 and the walk continues.
  if (!(radius > 0.0)) return 1;
  c->CircleCentre = centre;
  c->CircleRadius = radius;
  c->Filled = 0;
  return Emit(c, DOFUNC_Circle);
}
// The arc about centre from a1 anticlockwise to a2.
int32_t Arc(DoFuncData *c, const sPoint &centre, double radius, double a1, double a2) {
  if (Stopped(c)) return 0;
  if (!(radius > 0.0)) return 1;
  // The sweep is brought into 0 up to, but not including, a full turn. From 350 to 10 degrees the
  // difference is -340, adding 360 gives 20, and the arc ends at 370. The end angle is therefore
  // never below the start, and equal angles give a sweep of 0.
  const double sweep = std::fmod(std::fmod(a2 - a1, 2.0 * GEN_PI) + 2.0 * GEN_PI, 2.0 * GEN_PI);
  c->ArcCentre = centre;
  c->ArcRadius = radius;
  c->ArcStartAngle = a1;
  c->ArcEndAngle = a1 + sweep;
  c->ArcStartPoint = Along(centre, radius, a1);
  c->ArcMidPoint = Along(centre, radius, a1 + sweep / 2.0);
  c->ArcEndPoint = Along(centre, radius, a1 + sweep);
  return Emit(c, DOFUNC_Arc);
}
// A closed rectangle of the frame between x0..x1 and y0..y1.
int32_t Box(DoFuncData *c, const Frame &frame, double x0, double x1, double y0, double y1) {
  // The corners go round in order, so either pair of limits may be given high to low; that only
  // reverses the direction of the outline. The tunnel boxes pass h before -h.
  const sPoint corners[4] = {frame.At(x0, y0), frame.At(x1, y0), frame.At(x1, y1), frame.At(x0, y1)};
  return Polyline(c, corners, 4, true);
}

// Takes its own copy, with null read as empty text, so callers need only test for an empty string.
// Longer text is cut to kDoFuncTextMaxChars.
std::u16string TextOf(const sChar *s) {
  const char16_t *p = s ? sCharPtr(s) : nullptr;
  std::u16string text = p ? p : u"";
  if (text.size() > size_t(kDoFuncTextMaxChars)) text.resize(size_t(kDoFuncTextMaxChars));
  return text;
}

// The layer a stand part goes on when its style attribute names none of its own, appended to the style's
// layer prefix as a junction part's "+" layer is: the stand's origin and label stay on the prefix layer,
// so that bridges, stand lines, aircraft and services can each be switched off and plotted apart.
constexpr struct {
  // Both ends of the range belong to it, and the first row that matches is used.
  int32_t first, last;
  const char16_t *layer;
} kStandPartLayers[] = {
    {STANDSTYLE_BridgeMovement, STANDSTYLE_ParkedBridge, u"+_BRIDGES"},
    {STANDSTYLE_StandLine, STANDSTYLE_StopLineMarking, u"+_STAND_LINES"},
    {STANDSTYLE_DockedBridge, STANDSTYLE_DockedBridge, u"+_DOCKED_BRIDGES"},
    {STANDSTYLE_AircraftOutline, 10799, u"+_AIRCRAFT"},
    {STANDSTYLE_ServicePoint, 10899, u"+_SERVICES"},
};

const char16_t *StandPartLayer(int32_t styleID) {
  for (const auto &row : kStandPartLayers)
    if (styleID >= row.first && styleID <= row.last) return row.layer;
  return u"";
}

// Cuts the name to fit and always ends it with a zero: a buffer of 8 takes 7 characters. nameChars
// must be at least 1, since nameChars - 1 is converted to an unsigned size; StandLayerName turns
// away anything below 2.
void PutLayerName(char16_t *name, int32_t nameChars, const std::u16string &text) {
  const size_t n = std::min(text.size(), size_t(nameChars - 1));
  std::copy_n(text.begin(), n, name);
  name[n] = 0;
}

// DrawAirportStand installs this as the context's LayerName function, so a layer can be asked for
// while a primitive is being handed over. The name is sought in the stand's style first, then in
// the wrapping entity's layer, and finally becomes "0", the layer that every DWG drawing has.
int32_t StandLayerName(DoFuncData *context, char16_t *name, int32_t nameChars) {
  if (!name || nameChars < 2) return 0;
  std::u16string layer = GetStandLayerName(context);
  if (layer.empty()) {
    // A style without a layer prefix leaves the stand on the entity's own layer.
    const auto *stand = context ? static_cast<const AirportStand *>(context->CurrentObject) : nullptr;
    const DwgExternalEntity *host = stand ? stand->HostData.WrappingEntity : nullptr;
    const DwgLayer *own = host ? host->Attribs.Layer : nullptr;
    layer = own && sCharLen(own->LayerName) > 0 ? sCharPtr(own->LayerName) : u"0";
  }
  PutLayerName(name, nameChars, layer);
  return 1;
}

// The base point and direction of an entry: its parent's end, or the bridge's fixed point.
sPoint EntryBasePoint(const AirportStandBoardingBridge *bridge, const BridgeLegPosition *entry) {
  // An entry stores only its far end, RotundaPoint. Its near end is the far end of its parent, so
  // a parent's position must be up to date before its children are drawn.
  return entry->Parent ? entry->Parent->RotundaPoint : bridge->Head.Location;
}
double EntryBaseAngle(const AirportStandBoardingBridge *bridge, const BridgeLegPosition *entry) {
  return entry->Parent ? entry->Parent->Angle : bridge->CillAngle;
}

int32_t DrawRotundaCircle(DoFuncData *c, const BridgeLegPosition *entry, double radius) {
  // A child without a leg marks the end of a branch, just as DrawBridgeChain treats it, so the
  // last part of a chain gets no circle at its end.
  const bool child = (entry->FirstChild && entry->FirstChild->Leg) || (entry->SecondChild && entry->SecondChild->Leg);
  return child ? Circle(c, entry->RotundaPoint, radius) : 1;
}

// The bellows of a cab buffer in the frame at its end point: a closed zig-zag of six pleats along each
// side and six lines across.
int32_t DrawBellows(DoFuncData *c, const Frame &frame, double depth, double halfWidth) {
  // One pleat is p deep and its inner folds are also set in by p. A depth of 0.4 m gives p = 0.067
  // m, with folds at h - p halfway between the outer points at h.
  const double p = depth / kBellowsPleats, h = halfWidth;
  std::vector<sPoint> outline{frame.At(0, h)};
  for (int32_t i = 0; i < kBellowsPleats; ++i) {
    outline.push_back(frame.At(i * p + p / 2, h - p));
    outline.push_back(frame.At((i + 1) * p, h));
  }
  // The first side ends at (depth, h). This point crosses over, and the loop below returns along
  // the other side to (0, -h), from where closing the polyline draws the near edge.
  outline.push_back(frame.At(depth, -h));
  for (int32_t i = kBellowsPleats - 1; i >= 0; --i) {
    outline.push_back(frame.At(i * p + p / 2, -(h - p)));
    outline.push_back(frame.At(i * p, -h));
  }
  if (Polyline(c, outline, true) != 1) return 0;
  for (int32_t i = 0; i < kBellowsPleats; ++i) {
    // The cross lines sit at the inner folds, at the same x as the h - p points of the outline, so
    // each joins two of its vertices.
    const double x = p / 2 + i * p;
    if (Line(c, frame.At(x, h - p), frame.At(x, -(h - p))) != 1) return 0;
  }
  return 1;
}

int32_t DrawBridgeTunnel(DoFuncData *c, AirportStand *stand, AirportStandBoardingBridge *bridge,
                         BridgeLegPosition *entry, double parentRadius, double radius) {
  const double f = StandUnitFactor(stand), m = kLibraryMetre * f;
  const BoardingBridgeLeg *leg = entry->Leg;
  // The frame starts at the far end of the tunnel and looks onwards, so the tunnel itself lies at
  // negative x, from -length at the base to 0 at the end.
  const Frame frame{entry->RotundaPoint, entry->Angle};
  const sPoint base = EntryBasePoint(bridge, entry);
  const double length = std::hypot(entry->RotundaPoint.x - base.x, entry->RotundaPoint.y - base.y);
  const int32_t n = StandTunnelBoxCount(entry);
  for (int32_t k = 0; k < n; ++k) {
    // The boxes are nested about the same axis. A tunnel 3 m wide gives boxes of 3.00, 2.85 and
    // 2.70 m.
    const double w = leg->TunnelWidth * f - k * kTunnelBoxStep * m;
    if (!(w > 0.0)) break;  // every further box is narrower still
    const double h = w / 2;
    // Against a rotunda wider than the box the corners sit on its circle.
    const double x0 = parentRadius > h ? -length + std::sqrt(parentRadius * parentRadius - h * h) : -length;
    // With a radius of 2 and h = 1.5 the box stops sqrt(4 - 2.25) = 1.32 short of the centre,
    // which puts its corners exactly on the circle. The test radius > h also keeps the square root
    // from a negative value.
    const double x1 = radius > h ? -std::sqrt(radius * radius - h * h) : 0.0;
    if (Box(c, frame, x0, x1, h, -h) != 1) return 0;
  }
  // The bellows begin at the end point and reach forward from it, beyond the boxes, and have their
  // own width taken from BufferWidth.
  if (entry->IsCabinBuffer) return DrawBellows(c, frame, kBellowsDepth * m, leg->BufferWidth * f / 2);
  return 1;
}

int32_t DrawBridgeServiceStairs(DoFuncData *c, AirportStand *stand, BridgeLegPosition *entry) {
  const BoardingBridgeLeg *leg = entry->Leg;
  if (entry->IsCabinBuffer || !(leg->Flags & kLegStairs)) return 1;
  const double f = StandUnitFactor(stand);
  // The sign mirrors y, so the sizes below are worked out once for the left side and serve the
  // right side too.
  const double s = (leg->Flags & kLegStairsLeft) ? 1.0 : -1.0;
  const Frame frame{entry->RotundaPoint, entry->Angle};
  const double tunnel = leg->TunnelWidth * f / 2, platformWidth = leg->ServicePlatformWidth * f;
  // Offsets count back from the far end of the tunnel. An offset of 2 m and a length of 1.5 m put
  // the platform between x = -2 and x = -3.5.
  const double px0 = -leg->ServicePlatformOffset * f, px1 = px0 - leg->ServicePlatformLength * f;
  if (Box(c, frame, px0, px1, s * tunnel, s * (tunnel + platformWidth)) != 1) return 0;
  // The stairs are measured inwards from the outer edge of the platform: y0 is their outer side
  // and y1 the side nearer the tunnel.
  const double y0 = tunnel + platformWidth - leg->ServiceStairsOffset * f, y1 = y0 - leg->ServiceStairsWidth * f;
  // The flight starts at px1, the platform end nearer the base. A negative length leads on towards
  // the base, while the forward flag turns it back along the platform.
  const double length = (leg->Flags & kLegStairsForward) ? leg->ServiceStairsLength * f : -leg->ServiceStairsLength * f;
  if (Box(c, frame, px1, px1 + length, s * y0, s * y1) != 1) return 0;
  const int32_t steps = std::min(leg->ServiceStairNumberOfSteps, kMaxStairSteps);
  // With a count of 0, 1 or a negative number only the outline of the stairs is drawn.
  if (steps < 2) return 1;
  for (int32_t i = 1; i <= steps; ++i) {
    // The lines split the flight into steps + 1 equal parts, so none falls on the ends of the box:
    // 3 steps over 4 m lie at 1, 2 and 3 m.
    const double x = px1 + i * length / (steps + 1);
    if (Line(c, frame.At(x, s * y0), frame.At(x, s * y1)) != 1) return 0;
  }
  return 1;
}

// Two radii reaching 0.25 beyond the arc and the arc of radius r from a1 anticlockwise to a2.
int32_t DrawSwingSector(DoFuncData *c, const sPoint &centre, double a1, double a2, double r) {
  const sPoint radii[3] = {Along(centre, r + kSwingExtension, a1), centre, Along(centre, r + kSwingExtension, a2)};
  if (Polyline(c, radii, 3, false) != 1) return 0;
  return Arc(c, centre, r, a1, a2);
}

// Brings an angle into -pi to pi, so the sign tells the shorter way round: 350 degrees becomes
// -10.
double Wrapped(double a) { return std::remainder(a, 2.0 * GEN_PI); }

int32_t DrawBridgeLegSwing(DoFuncData *c, AirportStandBoardingBridge *bridge, BridgeLegPosition *entry,
                           double parentRadius) {
  const BoardingBridgeLeg *leg = entry->Leg;
  const sPoint pivot = EntryBasePoint(bridge, entry);
  const double b = EntryBaseAngle(bridge, entry);
  // The first leg gets a parentRadius of 0 from its callers, so r is 0 here. Arc then draws
  // nothing and just the two short radii of the sector appear.
  double r = kSwingRadiusFactor * parentRadius;
  const BridgeLegLimits *limits = entry->IsCabinBuffer ? &leg->BufferHorizontalAngleLimits : &leg->HorizontalAngleLimits;
  // Without a physical limit only the present swing is shown, and the limit sectors further down
  // are left out.
  const bool physical = IsLegLimitDefined(limits, 0) != 0;
  const double minimum = limits->MinPhysical * kRadiansPerLibraryAngle;
  const double maximum = limits->MaxPhysical * kRadiansPerLibraryAngle;
  const double turn = Wrapped(entry->Angle - b);
  // The comparison is exact, so an angle even slightly off its limit still gets a sector of its
  // own. On the limit that sector would only repeat the limit sector.
  const bool onLimit = physical && (entry->HorizontalAngle == minimum || entry->HorizontalAngle == maximum);
  if (entry->HorizontalAngle != 0.0 && turn != 0.0 && !onLimit) {
    // Arc runs anticlockwise, so for a clockwise turn the two angles change places. With the base
    // at 90 degrees and the leg at 60, turn is -30 and the sector runs from 60 to 90.
    const double a1 = turn > 0 ? b : entry->Angle, a2 = turn > 0 ? entry->Angle : b;
    if (DrawSwingSector(c, pivot, a1, a2, r) != 1) return 0;
    // The present swing has taken the inner ring, so the limits move one step out. For a parent
    // radius of 2 the rings are at 2.5 and 2.8. If no present swing was drawn, the limits use the
    // inner ring.
    r = kSwingRadiusFactor * parentRadius + kSwingStep;
  }
  if (!physical) return 1;
  // Each limit has its own sector, starting or ending at the straight-ahead direction b. A limit
  // of 0 would have no width and is left out.
  if (maximum != 0.0 && DrawSwingSector(c, pivot, b, b + maximum, r) != 1) return 0;
  if (minimum != 0.0 && DrawSwingSector(c, pivot, b + minimum, b, r) != 1) return 0;
  return 1;
}

double ServiceDistance(int32_t micrometres, double f) { return micrometres * f; }

// The end of a bridge's parked chain: its cab buffer's end, else the last leg's.
sPoint ParkedCab(const AirportStandBoardingBridge *bridge) {
  // A bridge without legs answers its fixed point. The parked positions are those updated by
  // DrawStandBoardingBridges, which DrawAirportStand runs before the centre lines that lead here.
  sPoint end = bridge->Head.Location;
  for (const BridgeLegPosition &e : bridge->ParkedLegPossitions) {
    if (!e.Leg) break;
    end = e.RotundaPoint;
    if (e.IsCabinBuffer) break;
  }
  return end;
}

}  // namespace

// Puts the name together from the style's prefix, the stand's ID and the part's own layer. The
// prefix "STAND_#" with ID 12 and a parked bridge gives "STAND_12_BRIDGES", unless the style
// attribute names a layer. An empty result means there is no stand or no prefix.
std::u16string BuildStandLayerName(AirportStand *stand, int32_t styleID, const StyleAttrib *attribute) {
  // GetStandLayerName casts the context's untyped current object without a check, so the structure
  // ID is tested here before other fields are used.
  if (!stand || stand->Header.StructID != STRUCTID_AirportStand) return {};
  auto *entity = reinterpret_cast<MelbrinCadEntity *>(stand);
  if (!attribute && styleID != 0) attribute = GetReportStyleAttrib(stand->HostData.Settings, entity, styleID);
  // The attribute that was found decides from here on, including the choice of part layer, even if
  // its ID differs from the one asked for.
  if (attribute) styleID = attribute->ID;
  GetReportStyleAttrib(stand->HostData.Settings, entity, styleID);  // finds the stand's style
  const ReportingStyle *style = stand->HostData.ReportingStylePtr;
  const char16_t *prefix = style ? sCharPtr(style->LayerNamePrefix) : nullptr;
  // Without a prefix the attribute's own layer is not looked at either; StandLayerName then falls
  // back to the layer of the entity.
  if (!prefix || !prefix[0]) return {};
  std::u16string name = prefix;
  const size_t hash = name.find(u'#');
  // Only the first # is replaced; later ones stay in the name.
  if (hash != std::u16string::npos) name.replace(hash, 1, WFormatString(u"%li", long(stand->HostData.ID)));
  const char16_t *own = attribute && attribute->LayerName ? sCharPtr(attribute->LayerName) : nullptr;
  if (!own || !own[0]) own = StandPartLayer(styleID);
  // A leading + means append to the prefix, with the + itself dropped. Without it the name
  // replaces the prefix altogether, stand ID included.
  if (own[0] == u'+')
    name += own + 1;
  else if (own[0])
    name = own;
  const DrawingSettings *settings = stand->HostData.Settings;
  // Layers that belong to an external reference are named "reference|layer" in DWG drawings, so
  // this goes on last, in front of the complete name.
  if (settings && settings->IsExternalReference) name = std::u16string(settings->ExternalReferenceName) + u"|" + name;
  return name;
}

std::u16string GetStandLayerName(DoFuncData *context) {
  if (!context || !context->Attributes) return {};
  // AttribTypeID holds the style ID last set by SetStandStyleAttrib, so the layer follows the part
  // being drawn.
  return BuildStandLayerName(static_cast<AirportStand *>(context->CurrentObject), context->Attributes->AttribTypeID, nullptr);
}

int32_t StandAttribTypeStyle(int32_t typeID) {
  for (const auto &row : kAttribTypeStyles)
    if (row.type == typeID) return row.style;
  return STANDSTYLE_AircraftAttributes;
}

// Must run before the primitives of a part, because colour, line type and layer are all read from
// this record. The record is cleared first so nothing of the previous part shows through. The
// drawing routines here ignore an answer of 0 and draw the part in the missing-style colour.
int32_t SetStandStyleAttrib(DoFuncData *context, AirportStand *stand, int32_t styleID) {
  if (!context || !context->Attributes || !stand) return 0;
  EntityAttribDetails *record = context->Attributes;
  *record = EntityAttribDetails{};
  // Set before the lookup, so the layer name can still be worked out when the style attribute is
  // missing.
  record->AttribTypeID = styleID;
  const StyleAttrib *attribute =
      GetReportStyleAttrib(stand->HostData.Settings, reinterpret_cast<MelbrinCadEntity *>(stand), styleID);
  context->CurrentStyle = const_cast<StyleAttrib *>(attribute);
  if (!attribute) {
    record->Colour = GetRGBColour(kStandMissingStyleColourCode);
    return 0;
  }
  record->AttribFlags = attribute->AttribFlags;
  record->Colour = int32_t(attribute->RGB);
  record->LineType = attribute->LineType;
  record->LineTypeScale = attribute->LineTypeScale;
  record->LineWeight = attribute->LineWeight;
  record->LineWeightEntry = attribute->LineWeightEntry;
  return 1;
}

// Answers how many nested boxes DrawBridgeTunnel draws. A leg's own section setting is used first:
// 2 or more gives no boxes and 1 gives one. Other values, and cab buffers whatever their setting,
// have the count worked out from the length limits.
int32_t StandTunnelBoxCount(const BridgeLegPosition *entry) {
  const BoardingBridgeLeg *leg = entry ? entry->Leg : nullptr;
  if (!leg) return 0;
  if (!entry->IsCabinBuffer) {
    if (leg->TunnelBoxSections >= 2) return 0;
    if (leg->TunnelBoxSections == 1) return 1;
  }
  const BridgeLegLimits *limits = entry->IsCabinBuffer ? &leg->BufferLengthLimits : &leg->LengthLimits;
  // A part without length limits is drawn as a single box.
  if (!AnyLegLimitDefined(limits)) return 1;
  const double outerMin = GetLegLimitOuter(limits, 0), outerMax = GetLegLimitOuter(limits, 1);
  // Sound behaviour: without a positive shortest length the nesting ratio does not exist.
  if (!(outerMin > 0.0)) return 2;
  // For limits of 10 m and 25 m the span is 15 * 1.2 = 18, and 18 / 10 + 1.5 = 3.3 gives 3 boxes.
  // For 10 m and 18 m the span is 9.6, not above 10, so 2 boxes are enough.
  const double span = (outerMax - outerMin) * 1.2;
  if (!(span > outerMin)) return 2;
  // The cap is applied while the value is still a double, because converting a huge ratio to
  // int32_t would be undefined.
  return std::max(int32_t(std::min(span / outerMin + 1.5, kMaxTunnelBoxes)), 2);
}

// d is both the direction from the point to the label and the direction of the writing. The
// fallback is used when the text is empty, and if both are empty nothing is drawn. The label's
// style stays set afterwards, so a caller must set its own again before drawing more.
int32_t DrawStandLabel(DoFuncData *context, AirportStand *stand, const sPoint &point, double d, const sChar *text,
                       const sChar *fallback, int32_t styleID) {
  if (Stopped(context)) return 0;
  std::u16string label = TextOf(text);
  if (label.empty()) label = TextOf(fallback);
  if (label.empty()) return 1;
  SetStandStyleAttrib(context, stand, styleID);
  const double m = kLibraryMetre * StandUnitFactor(stand);
  // The width is an estimate from the character count: "A12" gives 3 * 0.8 = 2.4 m at 1 m height.
  const double height = kLabelHeight * m, width = height * double(label.size()) * kLabelCharacterWidth;
  const sPoint centre = Along(point, kLabelDistance * m, d);
  // TextPosition is the corner at the start of the writing, on its right-hand side. For "A12" that
  // is 1.8 m along d from the point and 0.5 m to the right; TextCorner is the corner diagonally
  // opposite.
  const sPoint first = Along(Along(centre, -width / 2, d), -height / 2, d + kQuarterTurn);
  context->TextPosition = first;
  context->TextCorner = Along(Along(first, width, d), height, d + kQuarterTurn);
  context->TextHeight = height;
  context->TextWidth = width;
  context->TextRotation = d;
  // The pointer leads into the local string, so it holds only during Emit and is cleared straight
  // after.
  context->Text = label.c_str();
  const int32_t result = Emit(context, DOFUNC_Text);
  context->Text = nullptr;
  return result;
}

// Draws one entry and then both its branches. parentRadius is the rotunda radius at the near end,
// 0 at the bridge's fixed point; the tunnel corners and the swing sectors are fitted to it.
int32_t DrawBridgeChain(DoFuncData *context, AirportStand *stand, AirportStandBoardingBridge *bridge,
                        BridgeLegPosition *entry, double parentRadius) {
  if (Stopped(context)) return 0;
  // A missing entry or leg is the normal end of a branch, so it answers 1 and the other branch is
  // still drawn.
  if (!entry || !entry->Leg || !bridge) return 1;
  if (Line(context, EntryBasePoint(bridge, entry), entry->RotundaPoint) != 1) return 0;
  // A cab buffer has no rotunda. Its radius of 0 lets the boxes run right up to the end point,
  // where the bellows begin.
  const double radius = entry->IsCabinBuffer ? 0.0 : entry->Leg->RotundaDiamater * StandUnitFactor(stand) / 2;
  if (DrawRotundaCircle(context, entry, radius) != 1) return 0;
  if (DrawBridgeTunnel(context, stand, bridge, entry, parentRadius, radius) != 1) return 0;
  if (DrawBridgeServiceStairs(context, stand, entry) != 1) return 0;
  if (DrawBridgeLegSwing(context, bridge, entry, parentRadius) != 1) return 0;
  // Children always lie further on in the 16-entry array, so the recursion ends.
  if (DrawBridgeChain(context, stand, bridge, entry->FirstChild, radius) != 1) return 0;
  return DrawBridgeChain(context, stand, bridge, entry->SecondChild, radius);
}

int32_t DrawStandBoardingBridges(DoFuncData *context, AirportStand *stand) {
  for (auto *bridge = static_cast<AirportStandBoardingBridge *>(stand->BoardingBridges.Head); bridge;
       bridge = NextRecord(bridge)) {
    if (Stopped(context)) return 0;
    // Comes before the flag test, so the positions of a bridge that is not drawn are brought up to
    // date as well.
    UpdateBridgeLegPositions(stand, bridge, nullptr);
    if (NotDrawn(bridge->Head.DrawFlags)) continue;
    SetStandStyleAttrib(context, stand, STANDSTYLE_ParkedBridge);
    if (DrawBridgeChain(context, stand, bridge, &bridge->ParkedLegPossitions[0], 0.0) != 1) return 0;
  }
  return Stopped(context) ? 0 : 1;
}

// A dataType of 1 or more picks the outlines of that type, while 0 takes whatever is not yet
// marked as drawn. The typed calls must therefore come first, as in DrawDockedAircraft, or the
// general call would use up their outlines.
int32_t DrawAircraftOutlines(DoFuncData *context, AirportStand *stand, AirportStandCentreLine *line,
                             AirportStandStopPoint *stop, AirportStandAircraft *aircraft, int32_t dataType,
                             int32_t styleID) {
  bool styled = false;
  for (auto *o = static_cast<AirportStandAircraftOutline *>(aircraft->Outlines.Head); o; o = NextRecord(o)) {
    if (Stopped(context)) return 0;
    if (o->Drawn || (dataType >= 1 && o->DataType != dataType)) continue;
    o->Drawn = 1;
    if (o->NumberOfVertexes == 0) continue;
    // The style is looked up at the first outline with vertices, so a type that the aircraft lacks
    // costs no lookup.
    if (!styled) SetStandStyleAttrib(context, stand, styleID);
    styled = true;
    std::vector<sPoint> points;
    // Vertices are polar about the stop point, with angles relative to the stand line. A vertex at
    // distance 10 and angle 0 lies 10 ahead of the stop along the line.
    const AircraftOutlineVertex *v = OutlineVertices(o);
    for (int32_t i = 0; i < o->NumberOfVertexes; ++i)
      points.push_back(Along(stop->Head.Location, v[i].Distance, v[i].Angle + line->Angle));
    if (Polyline(context, points, o->Closed != 0) != 1) return 0;
  }
  return 1;
}

int32_t DrawDockedAircraft(DoFuncData *context, AirportStand *stand, AirportStandCentreLine *line,
                           AirportStandStopPoint *stop, AirportStandAircraft *aircraft) {
  if (Stopped(context)) return 0;
  if (NotDrawn(aircraft->DrawFlags)) return 1;
  // The marks are kept in the outlines themselves, so they must be cleared before each pass or the
  // second drawing would show no aircraft.
  for (auto *o = static_cast<AirportStandAircraftOutline *>(aircraft->Outlines.Head); o; o = NextRecord(o)) o->Drawn = 0;
  // Type 3, for example, is drawn in style STANDSTYLE_AircraftOutline + 3. Outlines of other types
  // are picked up by the general call after the loop.
  for (int32_t type = 1; type <= 5; ++type)
    if (DrawAircraftOutlines(context, stand, line, stop, aircraft, type, STANDSTYLE_AircraftOutline + type) != 1)
      return 0;
  if (DrawAircraftOutlines(context, stand, line, stop, aircraft, 0, STANDSTYLE_AircraftOutline) != 1) return 0;

  const double f = StandUnitFactor(stand);
  SetStandStyleAttrib(context, stand, STANDSTYLE_AircraftAttributes);
  for (auto *a = static_cast<AirportStandObjectAttrib *>(aircraft->Attributes.Head); a; a = NextRecord(a)) {
    // The answer of DrawObjectAttribData is not used, so a stop during an attribute is noticed
    // here, or by the bridge drawing and final test below.
    if (Stopped(context)) return 0;
    if (NotDrawn(a->DrawFlags)) continue;
    SetStandStyleAttrib(context, stand, StandAttribTypeStyle(a->Data.ObjectAttribTypeID));
    DrawObjectAttribData(context, 0, f, &stop->Head.Location, line->Angle, &a->Data);
  }

  SetStandStyleAttrib(context, stand, STANDSTYLE_DockedBridge);
  for (int32_t j = kAircraftDoorSlots - 1; j >= 0; --j) {
    AircraftDockedBridge &docked = aircraft->DockedBridges[j];
    if (!docked.Valid) continue;
    auto *bridge = static_cast<AirportStandBoardingBridge *>(FindStandItemByUniqueID(&stand->BoardingBridges, docked.BridgeUniqueID));
    // The docked record holds only the bridge's ID, and a bridge that is not found in the stand's
    // list is passed over.
    if (!bridge) continue;
    // Fills the leg positions for this door, which the chain is then drawn from. The bridge's
    // parked positions are a separate array.
    UpdateBridgeLegPositions(stand, bridge, docked.DockedLegPossitions);
    if (NotDrawn(bridge->Head.DrawFlags)) continue;
    if (DrawBridgeChain(context, stand, bridge, &docked.DockedLegPossitions[0], 0.0) != 1) return 0;
  }
  // A bridge that cannot reach its door stays parked, marked by a line from its parked cab to the door
  // and a cross on the door.
  for (int32_t j = kAircraftDoorSlots - 1; j >= 0; --j) {
    const AircraftDockedBridge &docked = aircraft->DockedBridges[j];
    // A slot that is not valid but has docked doors is a bridge assigned to a door without a
    // docked position. A slot without doors is empty.
    if (docked.Valid || docked.DockedDoors == 0) continue;
    auto *bridge = static_cast<AirportStandBoardingBridge *>(FindStandItemByUniqueID(&stand->BoardingBridges, docked.BridgeUniqueID));
    const AirportStandObjectAttrib *door = StandDockedDoor(aircraft, &docked);
    sPoint at{};
    double approach = 0.0;
    // The order of the tests matters: the bridge and door pointers are checked before use, and
    // StandDoorPose comes last because it fills in the door's position. The approach angle is
    // needed for the call only.
    if (!bridge || NotDrawn(bridge->Head.DrawFlags) || !door || !StandDoorPose(stand, line, stop, door, &at, &approach)) continue;
    SetStandStyleAttrib(context, stand, STANDSTYLE_BridgeMovement);
    if (Line(context, ParkedCab(bridge), at) != 1) return 0;
    const double reach = kUnreachableMark * kLibraryMetre * f;
    if (CentredLine(context, at, reach, kEighthTurn) != 1 || CentredLine(context, at, reach, -kEighthTurn) != 1) return 0;
  }
  return Stopped(context) ? 0 : 1;
}

int32_t DrawStandStopPoint(DoFuncData *context, AirportStand *stand, AirportStandCentreLine *line,
                           AirportStandStopPoint *stop) {
  if (Stopped(context)) return 0;
  // The stop's position is worked out anew at each drawing from its offset along the line. It must
  // come first, because the marker, label, aircraft outlines, attributes and door positions all
  // start from it.
  stop->Head.Location = Along(line->Head.Location, stop->Offset, line->Angle);
  SetStandStyleAttrib(context, stand, STANDSTYLE_StopLine);
  const double across = line->Angle + kQuarterTurn;
  const double half = stand->StopPointMarkerLength * StandUnitFactor(stand) / 2;
  if (CentredLine(context, stop->Head.Location, half, across) != 1) return 0;
  // The direction across the line puts the label 3 m to the left of the stop, written at right
  // angles to the stand line.
  if (DrawStandLabel(context, stand, stop->Head.Location, across, stop->Head.ApronText, stop->Head.Name,
                     STANDSTYLE_StopLineMarking) != 1)
    return 0;
  for (auto *a = static_cast<AirportStandAircraft *>(stop->Aircraft.Head); a; a = NextRecord(a))
    if (DrawDockedAircraft(context, stand, line, stop, a) != 1) return 0;
  return 1;
}

int32_t DrawStandCentreLines(DoFuncData *context, AirportStand *stand) {
  for (auto *line = static_cast<AirportStandCentreLine *>(stand->CentreLines.Head); line; line = NextRecord(line)) {
    if (Stopped(context)) return 0;
    // A line that is not drawn takes its stops and their aircraft with it.
    if (NotDrawn(line->Head.DrawFlags)) continue;
    SetStandStyleAttrib(context, stand, STANDSTYLE_StandLine);
    if (Line(context, line->Head.Location, Along(line->Head.Location, line->Length, line->Angle)) != 1) return 0;
    for (auto *stop = static_cast<AirportStandStopPoint *>(line->StopPoints.Head); stop; stop = NextRecord(stop))
      if (!NotDrawn(stop->Head.DrawFlags) && DrawStandStopPoint(context, stand, line, stop) != 1) return 0;
  }
  return Stopped(context) ? 0 : 1;
}

int32_t DrawStandService(DoFuncData *context, AirportStand *stand, AirportStandService *service) {
  if (Stopped(context)) return 0;
  if (NotDrawn(service->Head.DrawFlags)) return 1;
  const double f = StandUnitFactor(stand), s = kServiceMarker * kLibraryMetre * f;
  const sPoint &centre = service->Head.Location;
  SetStandStyleAttrib(context, stand, STANDSTYLE_ServicePoint);
  // Four strokes through the point make a star with eight arms, each stroke 1.5 m long.
  for (double angle : {kEighthTurn, -kEighthTurn, kQuarterTurn, 0.0})
    if (CentredLine(context, centre, s, angle) != 1) return 0;
  // Two thirds of the arm length: a circle of 0.5 m radius, crossed by the star.
  if (Circle(context, centre, 2 * s / 3) != 1) return 0;
  const int32_t maxD = service->MaxDistance, maxW = service->MaxWarningDistance;
  const int32_t minW = service->MinWarningDistance, minD = service->MinDistance;
  // The warning rings appear only inside the allowed band: a maximum warning must be below the
  // maximum and a minimum warning above the minimum. With a maximum of 20 m a warning at 15 m is
  // drawn and one at 20 m is not. With no maximum set, the maximum warning is left out too, as 15
  // < 0 fails.
  const struct {
    bool drawn;
    int32_t style, distance;
  } rings[] = {
      {maxD != 0, STANDSTYLE_ServiceMax, maxD},
      {maxW != 0 && maxW < maxD, STANDSTYLE_ServiceMaxWarning, maxW},
      {minW != 0 && minD < minW, STANDSTYLE_ServiceMinWarning, minW},
      {minD != 0, STANDSTYLE_ServiceMin, minD},
  };
  for (const auto &ring : rings) {
    if (!ring.drawn) continue;
    // Each ring has its own style, so one missing from the drawing's styles does not affect the
    // others.
    SetStandStyleAttrib(context, stand, ring.style);
    if (Circle(context, centre, ServiceDistance(ring.distance, f)) != 1) return 0;
  }
  return DrawStandLabel(context, stand, centre, 0.0, service->Head.ApronText, service->Head.Name,
                        STANDSTYLE_ServiceMarking);
}

int32_t DrawStandServices(DoFuncData *context, AirportStand *stand) {
  for (auto *s = static_cast<AirportStandService *>(stand->Services.Head); s; s = NextRecord(s))
    if (DrawStandService(context, stand, s) != 1) return 0;
  return Stopped(context) ? 0 : 1;
}

// Sets up the context for one stand, draws its parts in order and clears up. It answers 0 only
// when the stop flag was already set on entry; a stop during the drawing still gives 1 and shows
// in context->Aborted.
int32_t DrawAirportStand(DoFuncData *context, AirportStand *stand) {
  if (!context || !stand) return 1;
  if (context->Aborted) return 0;
  HostInterfaceData &host = stand->HostData;
  if (host.Hidden) return 1;
  auto *record = reinterpret_cast<MelbrinCadEntity *>(stand);
  context->CurrentObject = stand;
  context->EngineRecord = record;
  context->CurrentEntity = host.WrappingEntity ? &host.WrappingEntity->Entity : nullptr;
  context->DrawingSettings = host.Settings;
  // StandLayerName reads CurrentObject and Attributes from the context, so both must be in place
  // before the first primitive is handed over.
  context->LayerName = StandLayerName;
  EntityAttribDetails attributes{};
  EntityAttribDetails *kept = context->Attributes;
  // The record lives on this function's stack. From here there must be no early return, or the
  // context would keep a pointer to it after the call.
  context->Attributes = &attributes;

  if (host.EditedInDrag && host.Preview) {
    // Dragged by the host: the grips alone follow the cursor.
    DrawMelbrinCadEntityGrips(context, record);
  } else {
    // While the editor's global slot is set, the stand is updated first, so that the drawing below
    // uses the updated values.
    if (gGlobals && GVSlot(gGlobals, kStandEditorOffset)) UpdateEditStand(stand);
    const double m = kLibraryMetre * StandUnitFactor(stand);
    SetStandStyleAttrib(context, stand, STANDSTYLE_Origin);
    // The chain ends at the first part that answers other than 1, and control still reaches the
    // clean-up below. Bridges come before centre lines because the mark for an unreachable door
    // starts from the parked cab.
    if (CentredLine(context, stand->Location, kOriginMarker * m, kEighthTurn) == 1 &&
        CentredLine(context, stand->Location, kOriginMarker * m, -kEighthTurn) == 1 &&
        Circle(context, stand->Location, 2 * kOriginMarker * m / 3) == 1 &&
        DrawStandLabel(context, stand, stand->Location, 0.0, stand->ApronText, host.Title, STANDSTYLE_StandMarking) == 1 &&
        DrawStandBoardingBridges(context, stand) == 1 && DrawStandCentreLines(context, stand) == 1)
      DrawStandServices(context, stand);
  }
  // The attribute labels placed in this pass are the walk's own.
  ReleaseListMemory(context->PlacedLabels.Head, nullptr, __FILE__, __LINE__);
  // The list was just released, so it is emptied here to keep freed labels from being reached
  // through the context.
  context->PlacedLabels = LinkedList{};
  ReleaseReportMemory(context);
  // Gives the caller back its own attribute record before the local one goes out of scope.
  context->Attributes = kept;
  return 1;
}
