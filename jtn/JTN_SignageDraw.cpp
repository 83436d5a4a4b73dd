/*
** Sign drawing and the signs handed to the host: which locations are shown (clear of the roadway, on a
** live arm, active), posts, datum lines and plate symbols drawn through the drawing context, and a
** container, posts and plate inserts per location sent to the host's MaintainControlledSubEntity.
**
** Surprising on purpose:
**   - A plate with no drawing width is drawn 1 m wide, so that it can still be seen and picked.
**   - A refused post ends the posts and skips the plates but leaves the result as it was; a refused
**     plate or container makes it -1. The location's container is closed either way.
**   - A plate whose BlockName is not a plain file name is not inserted (its symbol is still drawn): the
**     host would otherwise look for the drawing where the name leads.
*/
#include "jtn/JTN_Signage.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_HostInterface.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_POINTS.h"
#include "inc/CADAlignmentControl.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr uint32_t kJunctionSignageShown = 0x10000;  // Junction::Flags
constexpr uint32_t kArmSignsShown = 0x10000000;      // JunctionArm::Flags
constexpr int32_t kStyleSignSymbol = 20034, kStyleSignBox = 20040, kStyleSignDatum = 20035;
// Added to the ids sent to the host. A location with UniqueID 7 goes out as 4007; a plate with
// UniqueID 12 in it carries 4012 as its own id and keeps 4007 as PartCode, which ties it to its
// location.
constexpr uint32_t kHostIDBase = 4000;
constexpr int32_t kPostColourCode = 9;

// Callers also pass a negative d to step the opposite way along a, as the datum cross and the post
// row do.
sPoint VectorAt(const sPoint &p, double d, double a) {
  sPoint out;
  VectorEnd(&p, d, a, &out);
  return out;
}

bool SignShown(const MelbrinSignage *sign) {
  return (sign->Flags & SIGNAGE_Shown) && !(sign->Flags & SIGNAGE_PlaceFailed);
}

// Fills the missing links of a location and its signs.
void FillLinks(MelbrinSignageLocation *location, Junction *junction) {
  // Only null links are filled; a link already set stays as it is. A SubEntityID below 1 leaves
  // the arm null, and IsSignLocationShown then treats the location as not shown.
  if (!location->LinkedJunction) location->LinkedJunction = junction;
  if (!location->LinkedArm && location->SubEntityID >= 1)
    location->LinkedArm = FindJunctionArmByIndex(junction, location->SubEntityID, false);
  // Runs after the location's own arm has been looked up, because the signs copy it. If the arm is
  // still null here, the signs stay without one and the next call tries again.
  for (auto *s = static_cast<MelbrinSignage *>(location->Signs.Head); s; s = NextRecord(s)) {
    if (!s->LinkedJunction) s->LinkedJunction = junction;
    if (!s->LinkedArm) s->LinkedArm = location->LinkedArm;
    if (!s->LinkedLocation) s->LinkedLocation = location;
  }
}

bool SignageOn(Junction *junction) {
  return (junction->Flags & kJunctionSignageShown) && IsJunctionStyleAttribVisible(junction, kStyleSignSymbol, nullptr, nullptr);
}

// The posts of a location: where each stands along the row (a = the row's direction).
std::vector<double> PostPositions(const MelbrinSignageLocation *location, double *a) {
  const SignageConfig &cfg = location->SignageConfig;
  // LinkedJunction is read here, so both callers run only after IsSignLocationShown has filled the
  // links.
  const double s = DrivingSideFactor(location->LinkedJunction);
  *a = location->Alignment + location->Rotation + s * kPi / 2.0;
  std::vector<double> positions;
  const int32_t n = cfg.NumberOfPosts;
  if (n < 1) return positions;
  // Several posts without a positive separation collapse into one post at the location itself, so
  // the result can be shorter than NumberOfPosts.
  if (n == 1 || !(cfg.PostSeparation > 0.0)) {
    positions.push_back(0.0);
    return positions;
  }
  // Half the length of the row, so that the posts are centred on the location. With a separation
  // of 2, three posts give h = 2 and stand at -2, 0, 2; four give floor(1.5) * 2 = 2 plus the
  // extra half step 1, so h = 3 and they stand at -3, -1, 1, 3.
  double h = std::floor((n - 1) / 2.0) * cfg.PostSeparation;
  if (n % 2 == 0) h += cfg.PostSeparation / 2.0;
  for (int32_t i = 0; i < n; ++i) positions.push_back(-h + i * cfg.PostSeparation);
  return positions;
}

}  // namespace

namespace {

// Whether the slip lane's outer kerb runs between the entry kerb and the point: the point stands on the
// verge beyond the slip lane, not in its roadway.
bool BeyondSlipLaneKerb(const JunctionArm *arm, const sPoint &at, double tolerance) {
  // Draws a line from the nearest point on the entry kerb to the sign and looks for the slip
  // lane's outer kerb crossing it. Without a slip lane line, or without a nearest point, the
  // answer is false and the caller's side test alone decides.
  const sPLine &slip = arm->CalculatedEntry.SlipLaneOuterDefinitionLine;
  sPoint foot{};
  if (!slip.GetFirstVertex() ||
      MinDistanceTosPLine(&arm->CalculatedEntry.OuterDefinitionLine, &at, &foot, nullptr, nullptr, nullptr, nullptr) != 1)
    return false;
  sPLine hits;
  bool between = false;
  // A crossing counts only when it is further than the tolerance from both ends. A slip lane kerb
  // that meets the entry kerb at the foot, or a sign standing on the kerb line itself, therefore
  // does not pass as being beyond the lane.
  if (IntersectsPLineAndLine(&hits, &slip, foot, at, false, nullptr, nullptr) >= 1)
    for (const sPLineVertex *h = hits.GetFirstVertex(); h && !between; h = h->Next)
      between = std::hypot(h->Point.x - foot.x, h->Point.y - foot.y) > tolerance &&
                std::hypot(h->Point.x - at.x, h->Point.y - at.y) > tolerance;
  hits.Drop();
  return between;
}

}  // namespace

// Rejects a location only on positive evidence: missing links, a junction other than a roundabout,
// a point within the inscribed circle or a side test that gives no answer all leave it clear. Two
// kerbs are tested, the arm's entry kerb for its own slip lane and its exit kerb for the slip lane
// of the preceding entry arm.
int32_t IsSignLocationClearOfRoadway(const MelbrinSignageLocation *location) {
  if (!location || !location->LinkedJunction || !location->LinkedArm) return 1;
  Junction *junction = location->LinkedJunction;
  JunctionArm *arm = location->LinkedArm;
  if (junction->Header.StructID != STRUCTID_JunctionRoundabout) return 1;
  auto *r = static_cast<JunctionRoundabout *>(junction);
  const double R = r->InscribedCircleRadius();
  sPoint at = location->Location;
  const bool outside = std::hypot(at.x - junction->Location.x, at.y - junction->Location.y) > R;
  const double tolerance = MelbrinCadEntity::_1mm(junction);
  // Any driving convention but left-hand traffic keeps right, as everywhere in the junction code.
  const bool rightHand = junction->HostData.DrivingConvention != kDriveLeftHand;
  int32_t side = 1;
  // The accepted side is 0 when keeping right and 2 when keeping left. A side of 1 matches
  // neither, so such a point is rejected unless it lies beyond the slip lane's outer kerb.
  if (arm->HasSlipLanes() && outside &&
      PointSideOfsPLine(&arm->CalculatedEntry.OuterDefinitionLine, &at, 0.0, tolerance, &side))
    if (side != (rightHand ? 0 : 2) && !BeyondSlipLaneKerb(arm, at, tolerance)) return 0;
  if (!outside) return 1;
  JunctionArm *preceding = arm->GetPrecedingEntryArm(r);
  // The accepted sides are swapped compared with the entry test, 2 when keeping right and 0 when
  // keeping left. There is no exception here for a point beyond a slip lane kerb.
  if (preceding && preceding->HasSlipLanes() &&
      PointSideOfsPLine(&arm->CalculatedExit.OuterDefinitionLine, &at, 0.0, tolerance, &side))
    return side == (rightHand ? 2 : 0) ? 1 : 0;
  return 1;
}

// Not a pure query: it fills missing links in the location and its signs, and the arm and roadway
// tests below depend on them. Drawing and sending to the host both pass through here, so they show
// the same locations and can rely on the links afterwards.
bool IsSignLocationShown(MelbrinSignageLocation *location, Junction *junction) {
  if (!location || !junction) return false;
  FillLinks(location, junction);
  const JunctionArm *arm = location->LinkedArm;
  if (!arm || (arm->Flags & (ARM_Deleted | ARM_CalculationFailed)) || !(arm->Flags & kArmSignsShown)) return false;
  if (!IsSignLocationClearOfRoadway(location)) return false;
  return (location->Flags & SIGNAGE_Shown) && !(location->Flags & SIGNAGE_PlaceFailed);
}

// ---- Drawing -----------------------------------------------------------------------------------------------

namespace {

void DrawLocation(DoFuncData *context, Junction *junction, MelbrinSignageLocation *location) {
  const SignageConfig &cfg = location->SignageConfig;
  const double r = std::max(0.0, cfg.PostRadius);
  double a = 0.0;
  const std::vector<double> posts = PostPositions(location, &a);
  // A full row is drawn only when the posts have a radius. Three posts with radius 0 give a single
  // circle of radius 0 at the location instead.
  const bool row = cfg.NumberOfPosts > 1 && cfg.PostSeparation > 0.0 && r > 0.0;
  if (row) {
    for (double position : posts) {
      const sPoint centre = VectorAt(location->Location, position, a);
      DrawJunctionCircle(context, junction, nullptr, kStyleSignSymbol, 0, &centre, r);
    }
  } else if (cfg.NumberOfPosts >= 1) {
    DrawJunctionCircle(context, junction, nullptr, kStyleSignSymbol, 0, &location->Location, r);
  }
  // The datum has its own style, so it can be hidden while the posts stay visible.
  if (!IsJunctionStyleAttribVisible(junction, kStyleSignDatum, nullptr, nullptr)) return;
  const sPoint &d = location->DatumPoint;
  sPLine line;
  line.Add(&location->Location, 0.0, 0, 0, nullptr);
  line.Add(&d, 0.0, 0, 0, nullptr);
  DrawJunctionPolyline(context, junction, location->LinkedArm, kStyleSignDatum, 0, &line, nullptr);
  // Two strokes through the datum point at 45 and 135 degrees, each reaching r to both sides, form
  // a cross as wide as a post. With r = 0 they shrink to the point.
  for (double g : {kPi / 4.0, 3.0 * kPi / 4.0}) {
    // Add appends to the line, so the previous stroke has to be dropped first or it would be drawn
    // again as part of this one.
    line.Drop();
    const sPoint p = VectorAt(d, r, g), q = VectorAt(d, -r, g);
    line.Add(&p, 0.0, 0, 0, nullptr);
    line.Add(&q, 0.0, 0, 0, nullptr);
    DrawJunctionPolyline(context, junction, location->LinkedArm, kStyleSignDatum, 0, &line, nullptr);
  }
  line.Drop();
}

void DrawSign(DoFuncData *context, Junction *junction, MelbrinSignageLocation *location, MelbrinSignage *sign) {
  const double s = DrivingSideFactor(junction);
  const double w = sign->Width > 0.0 ? sign->Width : 1000000.0 * JunctionUnitFactor(junction);
  sPoint p;
  double t = 0.0;
  SignagePlatePosition(sign, &p, &t, 1.0);
  // The plate is seen from above as a line centred on p: each end lies half the width away, a
  // quarter turn either side of the plate's direction t.
  const sPoint a = VectorAt(p, w / 2.0, t + s * kPi / 2.0), b = VectorAt(p, w / 2.0, t - s * kPi / 2.0);
  sPLine line;
  line.Add(&a, 0.0, 0, 0, nullptr);
  line.Add(&b, 0.0, 0, 0, nullptr);
  DrawJunctionPolyline(context, junction, location->LinkedArm, kStyleSignSymbol, 0, &line, nullptr);
  line.Drop();
  if (!(location->Flags & SIGNAGE_PlanLayout) || !IsJunctionStyleAttribVisible(junction, kStyleSignBox, nullptr, nullptr))
    return;
  // The box below is drawn from Extents, so a location not yet marked as laid out is relinked and
  // laid out first.
  if (!(location->LayoutFlags & kSignageLaidOut)) {
    RelinkSignageLocation(location, junction, false);
    LayOutSignagePlates(location);
  }
  // Corner 2 is repeated at the end to close the outline. Extents[0] is left out because it is not
  // a corner: Plate uses it as the laid-out plate's position.
  for (int32_t i : {2, 1, 3, 4, 2}) line.Add(&sign->Extents[i], 0.0, 0, 0, nullptr);
  DrawJunctionPolyline(context, junction, location->LinkedArm, kStyleSignBox, 0, &line, nullptr);
  line.Drop();
}

}  // namespace

// Gives -1 only for an invalid junction. No context, hidden signage and a drawing aborted halfway
// all give 1.
int32_t DrawSignage(Junction *junction, DoFuncData *context) {
  if (IsValidJunction(junction, false) != 1) return -1;
  if (!context || !SignageOn(junction)) return 1;
  for (auto *l = static_cast<MelbrinSignageLocation *>(junction->Signage.Locations.Head); l && !context->Aborted;
       l = NextRecord(l)) {
    if (!IsSignLocationShown(l, junction)) continue;
    // Lives until the end of this pass of the loop, so the posts, datum and plates of one location
    // are all drawn while its record is in scope.
    JunctionDrawRecordScope record(context, junction, l, kStyleSignSymbol, 0);
    DrawLocation(context, junction, l);
    for (auto *s = static_cast<MelbrinSignage *>(l->Signs.Head); s && !context->Aborted; s = NextRecord(s))
      if (SignShown(s)) DrawSign(context, junction, l, s);
  }
  return 1;
}

// ---- Host objects ---------------------------------------------------------------------------------------

namespace {

// Builds and sends the records of one MaintainSignageControlledEntities call. It holds the
// caller's pointers without owning them, so it must not outlive that call.
struct SignSender {
  Junction *junction;
  int32_t mode;
  void *context;

  CADAlignmentControl Base(const MelbrinSignageLocation *l, int32_t kind, int32_t set) const {
    CADAlignmentControl record;
    // Each kind of record sets only some of the fields, so the others must reach the host as zero
    // and not as leftover memory.
    std::memset(static_cast<void *>(&record), 0, sizeof(record));
    record.Kind = kind;
    record.PartCode = int32_t(l->UniqueID + kHostIDBase);
    record.UniqueID = int32_t(l->UniqueID + kHostIDBase);
    record.SubPartCount = set;
    record.UserData = l->SubEntityID;
    // The mounted set is placed from the datum point and the laid-out set from the location.
    // InContainer subtracts this point, so it has to be set before any local coordinates are
    // worked out.
    record.BasePoint = set == kSignSetMounted ? l->DatumPoint : l->Location;
    record.ReferencePoint = l->Location;
    record.Direction = l->Alignment + l->Rotation - kPi / 2.0;
    record.Rotation = l->Rotation;
    record.PostRadius = std::max(0.0, l->SignageConfig.PostRadius);
    return record;
  }
  // A point in the container's own coordinates: from its base point, turned back by its direction, at
  // the container's level.
  static sPoint InContainer(const CADAlignmentControl &record, const sPoint &p) {
    sPoint local{p.x - record.BasePoint.x, p.y - record.BasePoint.y, 0.0};
    const sPoint origin{0.0, 0.0, 0.0};
    RotatePoint(&local, &origin, -record.Direction);
    return local;
  }
  // Any answer other than 1 counts as a refusal.
  bool Send(CADAlignmentControl *record) const {
    return MaintainControlledSubEntity(junction, mode, context, record) == 1;
  }
  // Sends both the opening and the closing record, told apart by kind alone; with the same set
  // they carry the same ids.
  bool Container(const MelbrinSignageLocation *l, int32_t kind, int32_t set) const {
    CADAlignmentControl record = Base(l, kind, set);
    record.SubPartID = set;
    return Send(&record);
  }
  // All posts accepted (or none to send).
  bool Posts(const MelbrinSignageLocation *l, double height) const {
    // The caller leaves the height at 0 for a location without posts. That counts as success, so
    // its plates are still sent.
    if (!(height > 0.0)) return true;
    CADAlignmentControl record = Base(l, CADCONTROL_SignPost, kSignSetMounted);
    record.BasePoint = l->DatumPoint;
    record.PostHeight = height;
    record.Colour = GetRGBColour(kPostColourCode);
    // Posts are numbered upwards from 100, so four posts get 100 to 103. Mounted plates use 50,
    // which keeps them apart from the posts in the same container.
    record.SubPartID = 100;
    const SignageConfig &cfg = l->SignageConfig;
    if (cfg.NumberOfPosts == 1 || !(cfg.PostSeparation > 0.0)) {
      record.PostPoint = l->Location;
      record.PostPosition = 0.0;
      record.PostBase = InContainer(record, record.PostPoint);
      return Send(&record);
    }
    double a = 0.0;
    const std::vector<double> positions = PostPositions(l, &a);
    if (positions.empty()) return true;
    // The first position is -h. The points start at +h along the row and step backwards while
    // PostPosition climbs from -h: four posts 2 apart stand at 3, 1, -1, -3 and are reported as
    // -3, -1, 1, 3.
    const double h = -positions.front();
    record.PostPoint = VectorAt(l->Location, h, a);
    record.PostPoint.z = l->Location.z;
    record.PostPosition = -h;
    for (size_t i = 0; i < positions.size(); ++i) {
      // Send takes a pointer the host could write through, so a copy goes out and the running
      // record keeps the values the next post is stepped from.
      CADAlignmentControl sent = record;
      sent.PostBase = InContainer(sent, sent.PostPoint);
      // Posts accepted before the refusal are not withdrawn here.
      if (!Send(&sent)) return false;
      record.PostPoint = VectorAt(record.PostPoint, -cfg.PostSeparation, a);
      record.PostPosition += cfg.PostSeparation;
      ++record.SubPartID;
    }
    return true;
  }
  // False when the plate was refused.
  bool Plate(const MelbrinSignageLocation *l, MelbrinSignage *sign, int32_t set) const {
    // A successful search stores the folder in the sign, so later calls skip the search. After a
    // miss the folder stays empty, the plate is still sent, and the next call searches again.
    if (!sCharPtr(sign->BlockFolder)[0]) FindSignageInfoFile(sign);
    CADAlignmentControl record = Base(l, CADCONTROL_SignPlate, set);
    // Replaces the location's id set by Base; PartCode still holds the location's.
    record.UniqueID = int32_t(sign->UniqueID + kHostIDBase);
    record.SubPartID = set == kSignSetMounted ? 50 : 0;
    record.Colour = GetRGBColour(kPostColourCode);
    const double frame = l->Alignment + l->Rotation;
    sPoint point;
    if (set == kSignSetMounted) {
      double angle = 0.0;
      SignagePlatePosition(sign, &point, &angle, 1.0);
      record.PlateAngle = angle - frame;
      // A plate without a positive mounting height of its own takes the configured height of the
      // location.
      record.MountingHeight = sign->MountHeight > 0.0 ? sign->MountHeight : l->SignageConfig.Height;
    } else {
      point = sign->Extents[0];
      record.PlateAngle = sign->PlanAngle;
    }
    record.PlatePoint = point;
    record.PlateOffset.length = std::hypot(point.x - l->Location.x, point.y - l->Location.y);
    // Direction is the frame angle less a quarter turn, so this equals the bearing from the
    // location to the plate minus Direction. The result is not brought back into a single turn.
    record.PlateOffset.angle = CalcAngle(&l->Location, &point) + kPi / 2.0 - frame;
    record.Width = sign->Width;
    record.Height = sign->Height;
    record.Shape = sign->Shape;
    record.Name = sCharPtr(sign->BlockName);
    record.BlockFolder = sCharPtr(sign->BlockFolder);
    // In the container: a mounted plate's turn is already taken from the container's frame (its x axis
    // across the plate, its face towards the drivers); a laid-out plate's is the plan's own.
    record.SignPosition = InContainer(record, point);
    record.SignBaseElevation = set == kSignSetMounted ? record.MountingHeight : 0.0;
    // InContainer returns level 0, so the height has to be put in after that call. Laid-out plates
    // stay at 0.
    record.SignPosition.z = record.SignBaseElevation;
    record.SignRotation = set == kSignSetMounted ? record.PlateAngle : record.PlateAngle - record.Direction;
    record.BackColour = record.Colour;
    return Send(&record);
  }
};

}  // namespace

// Sends each shown location as a mounted set (container, posts, plates, container end) and then,
// for a plan layout, a second container with the laid-out plates. A refused container or plate
// gives -1 and leaves the remaining locations unsent; those already sent stay with the host.
// Hidden signage sends nothing and gives 1.
int32_t MaintainSignageControlledEntities(void *entity, int32_t mode, void *context) {
  if (IsValidJunction(entity, true) != 1) return -1;
  auto *junction = static_cast<Junction *>(entity);
  if (!IsRoundaboutArmGeometryValid(junction)) return -1;
  if (!SignageOn(junction)) return 1;
  const SignSender sender{junction, mode, context};
  // On the scale of DrawSign's 1 m fallback width (1000000 times the same factor), this is 30 mm
  // of post above the top of a plate.
  const double clearance = 30000.0 * JunctionUnitFactor(junction);
  for (auto *l = static_cast<MelbrinSignageLocation *>(junction->Signage.Locations.Head); l; l = NextRecord(l)) {
    if (!IsSignLocationShown(l, junction)) continue;
    double height = 0.0;
    if (l->SignageConfig.NumberOfPosts >= 1) {
      height = l->SignageConfig.Height;
      // The posts reach above the highest shown plate but are not shorter than the configured
      // height. With 2.5 m configured, a plate 0.6 m high mounted at 2.1 m needs 2.1 + 0.6 + 0.03
      // = 2.73 m, so that is used. Plates left out for their block name still count.
      for (auto *s = static_cast<MelbrinSignage *>(l->Signs.Head); s; s = NextRecord(s))
        if (s->Flags & SIGNAGE_Shown) height = std::max(height, s->MountHeight + s->Height + clearance);
    }
    // Plates whose name would lead the host's insert out of the sign folders are not handed over.
    auto insertable = [](const MelbrinSignage *s) {
      // A plate left out here is skipped, not refused, so the result stays 1.
      return (s->Flags & SIGNAGE_Shown) && IsPlainSignageBlockName(sCharPtr(s->BlockName));
    };
    int32_t result = 1;
    // A container the host refused to open gets no closing record.
    if (!sender.Container(l, CADCONTROL_SignContainer, kSignSetMounted)) return -1;
    if (sender.Posts(l, height)) {
      for (auto *s = static_cast<MelbrinSignage *>(l->Signs.Head); s; s = NextRecord(s))
        if (insertable(s) && !sender.Plate(l, s, kSignSetMounted)) {
          result = -1;
          break;
        }
    }
    // The closing record must stay the left operand: it is then sent even when a plate has set the
    // result to -1. With the operands swapped, the container would be left open after a refused
    // plate.
    if (!sender.Container(l, CADCONTROL_SignContainerEnd, kSignSetMounted) || result == -1) return -1;
    if (!(l->Flags & SIGNAGE_PlanLayout)) continue;
    // Must come before the plates are sent, because Plate reads Extents[0] and PlanAngle for this
    // set.
    if (!(l->LayoutFlags & kSignageLaidOut)) LayOutSignagePlates(l);
    if (!sender.Container(l, CADCONTROL_SignContainer, kSignSetLaidOut)) return -1;
    for (auto *s = static_cast<MelbrinSignage *>(l->Signs.Head); s; s = NextRecord(s))
      if (insertable(s) && !sender.Plate(l, s, kSignSetLaidOut)) {
        result = -1;
        break;
      }
    // Closes before judging the result, as for the mounted set. The result needs no reset between
    // the two sets, since a -1 from the first has already returned.
    if (!sender.Container(l, CADCONTROL_SignContainerEnd, kSignSetLaidOut) || result == -1) return -1;
  }
  return 1;
}
