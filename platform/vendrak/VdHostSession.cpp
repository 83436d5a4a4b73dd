/*
** The host's session services (see VdHostSession.h): one set per process, like the host's own.
*/
#include "platform/vendrak/VdHostSession.h"

#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdGeometry.h"
#include "platform/vendrak/VdGi.h"
#include "platform/vendrak/VdViewports.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Keeps the state of a host session in memory and answers the service calls from it: transactions,
// views, coordinate systems, document locks, entity picking, status display and analytics. Most
// setters store a value or append to a record, and matching getters hand that state back.
// Transactions are passed on to the working database, while the current view lives in host
// variables that vdedSetCurrentView writes and vdCurrentView reads back. Coordinate changes go
// through world coordinates, using the user axes held here and the view passed in. Picking draws
// each candidate into a recording and measures the distance to what was drawn. vdResetHostSession
// puts the session back to its starting values.
struct Session {
  bool managerPresent = true;
  VdTransactionManager manager;
  std::vector<VdDbViewTableRecord> setViews;
  VdGePoint3d ucsOrigin;
  VdGeVector3d ucsX{1, 0, 0}, ucsY{0, 1, 0}, ucsZ{0, 0, 1};
  std::vector<int32_t> locks;
  int32_t lockDepth = 0;
  std::vector<VdSentString> sent;
  std::vector<VdDbObjectId> pickFirst;
  std::vector<VdDbObjectId> gripped;
  std::map<int32_t, std::u16string> status;
  int32_t promptRedisplays = 0, displayUpdates = 0, redraws = 0;
  std::vector<VdTempVector> tempVectors;
  bool analyticsInitialised = false;
  bool analyticsRegistered = false;
  int32_t analyticsNextId = 1;
  std::vector<int32_t> analyticsOpen;
  std::vector<std::u16string> analytics;
};

// The session is built on first use, so code that runs during static initialisation can call this
// too.
Session &S() {
  static Session session;
  return session;
}

double Dot(const VdGeVector3d &a, const VdGeVector3d &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
VdGeVector3d Cross(const VdGeVector3d &a, const VdGeVector3d &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
VdGeVector3d Scaled(const VdGeVector3d &v, double f) { return {v.x * f, v.y * f, v.z * f}; }
VdGeVector3d Sum(const VdGeVector3d &a, const VdGeVector3d &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
bool Unit(VdGeVector3d *v) {
  const double length = v->length();
  // Written as a negated comparison so that a NaN length is refused along with zero. On failure
  // the vector keeps its old value.
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  *v = Scaled(*v, 1.0 / length);
  return true;
}
VdGeVector3d AsVector(const VdGePoint3d &p) { return {p.x, p.y, p.z}; }
VdGePoint3d AsPoint(const VdGeVector3d &v) { return {v.x, v.y, v.z}; }

// The display axes of a view: the arbitrary-axis rule on the direction.
bool DisplayAxes(const VdDbViewTableRecord &view, VdGeVector3d *ax, VdGeVector3d *ay, VdGeVector3d *az) {
  // Fails only when the direction has no usable length, and then leaves the three outputs unset. A
  // view along (0, 0, 1) gives x (1, 0, 0) and y (0, 1, 0); one along (0, -1, 0) gives x (1, 0, 0)
  // and y (0, 0, 1).
  VdGeVector3d n = view.viewDirection;
  if (!Unit(&n)) return false;
  constexpr double kArbitraryAxisLimit = 1.0 / 64.0;
  // Near the world z axis a cross product with z would shrink towards zero, so the y axis takes
  // its place there.
  VdGeVector3d x = (std::fabs(n.x) < kArbitraryAxisLimit && std::fabs(n.y) < kArbitraryAxisLimit)
                       ? Cross({0, 1, 0}, n)
                       : Cross({0, 0, 1}, n);
  // The cross product is shorter than 1 unless the direction is at right angles to the chosen
  // axis: for (0.6, 0, 0.8) its length is 0.6. The y axis needs no such step, since n and x are
  // then perpendicular unit vectors.
  Unit(&x);
  *ax = x;
  *ay = Cross(n, x);
  *az = n;
  return true;
}

// Plain dot products are enough because vdSetUcs keeps the three axes perpendicular and of unit
// length. Only the axes are applied; the callers deal with the origin.
VdGeVector3d WorldToUser(const VdGeVector3d &v) {
  const Session &s = S();
  return {Dot(v, s.ucsX), Dot(v, s.ucsY), Dot(v, s.ucsZ)};
}
VdGeVector3d UserToWorld(const VdGeVector3d &v) {
  const Session &s = S();
  return Sum(Sum(Scaled(s.ucsX, v.x), Scaled(s.ucsY, v.y)), Scaled(s.ucsZ, v.z));
}

bool ToWorld(const VdDbViewTableRecord &view, const VdGePoint3d &in, VdCoordSystem from, bool displacement,
             VdGePoint3d *out) {
  // World input passes through unchanged. A displacement is turned but not shifted, so neither the
  // user origin nor the view target is added to it.
  VdGeVector3d v = AsVector(in);
  if (from == VdCoordSystem::kUser) {
    v = UserToWorld(v);
    if (!displacement) v = Sum(v, AsVector(S().ucsOrigin));
  } else if (from == VdCoordSystem::kDisplay) {
    VdGeVector3d ax, ay, az;
    if (!DisplayAxes(view, &ax, &ay, &az)) return false;
    const double c = std::cos(view.viewTwist), s = std::sin(view.viewTwist);
    // With a twist of 90 degrees the display vector (0, 1) becomes (1, 0) on the untwisted axes.
    // FromWorld turns it back the other way.
    const double x = v.x * c + v.y * s, y = -v.x * s + v.y * c;  // the twist taken off
    v = Sum(Sum(Scaled(ax, x), Scaled(ay, y)), Scaled(az, v.z));
    if (!displacement) v = Sum(v, AsVector(view.target));
  }
  *out = AsPoint(v);
  return true;
}

bool FromWorld(const VdDbViewTableRecord &view, const VdGePoint3d &in, VdCoordSystem to, bool displacement,
               VdGePoint3d *out) {
  // Undoes ToWorld step by step in reverse: the origin or target comes off first, then the axes
  // are applied, then the twist. Changing one of the two functions means changing the other.
  VdGeVector3d v = AsVector(in);
  if (to == VdCoordSystem::kUser) {
    if (!displacement) v = Sum(v, Scaled(AsVector(S().ucsOrigin), -1.0));
    v = WorldToUser(v);
  } else if (to == VdCoordSystem::kDisplay) {
    VdGeVector3d ax, ay, az;
    if (!DisplayAxes(view, &ax, &ay, &az)) return false;
    if (!displacement) v = Sum(v, Scaled(AsVector(view.target), -1.0));
    const double x = Dot(v, ax), y = Dot(v, ay);
    const double c = std::cos(view.viewTwist), s = std::sin(view.viewTwist);
    v = {x * c - y * s, x * s + y * c, Dot(v, az)};
  }
  *out = AsPoint(v);
  return true;
}

VdHostVariable Variable(const char16_t *name) {
  VdHostVariable value;
  vdGetHostVariable(name, &value);
  return value;
}
// The whole variable is read first, so writing back changes the real part and leaves its other
// fields as they were.
void SetReal(const char16_t *name, double real) {
  VdHostVariable v = Variable(name);
  v.real = real;
  vdSetHostVariable(name, v);
}
void SetPoint(const char16_t *name, const VdGePoint3d &point) {
  VdHostVariable v = Variable(name);
  v.point = point;
  vdSetHostVariable(name, v);
}

// The distance from p to the segment a-b in the plane.
double SegmentDistance(const VdGePoint3d &p, const VdGePoint3d &a, const VdGePoint3d &b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  // t is the position along the segment of the foot of the perpendicular, and a segment without
  // length counts as the point a. For p (5, 3) and a segment from (0, 0) to (4, 0), t is 1.25,
  // clamped to 1, and the distance is that to (4, 0), about 3.16.
  double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The distance from p to the circle through a, b and c or, for an arc, to the part of it that runs from a
// through b to c (infinite when the points are in line).
double CircleDistance(const VdGePoint3d &p, const VdGePoint3d &a, const VdGePoint3d &b, const VdGePoint3d &c,
                      bool arc) {
  double cx = 0.0, cy = 0.0, r = 0.0;
  // An infinite distance fails every finite pick box, so points in line never count as a hit.
  if (!VdGeCircleThroughPoints(a, b, c, &cx, &cy, &r)) return HUGE_VAL;
  const double radial = std::fabs(std::hypot(p.x - cx, p.y - cy) - r);
  if (!arc) return radial;
  // Anticlockwise angles from a: the arc is a..c anticlockwise when b lies within that sweep, else c..a.
  constexpr double kTwoPi = 2.0 * 3.14159265358979323846;
  // Gives the anticlockwise angle from base to q, brought into the range from 0 up to but not
  // including a full turn.
  auto from = [&](const VdGePoint3d &q, const VdGePoint3d &base) {
    double d = std::atan2(q.y - cy, q.x - cx) - std::atan2(base.y - cy, base.x - cx);
    while (d < 0.0) d += kTwoPi;
    while (d >= kTwoPi) d -= kTwoPi;
    return d;
  };
  const double sweepAC = from(c, a);
  const bool anticlockwise = from(b, a) <= sweepAC;
  // With a at 0, c at 180 and b at 270 degrees, b lies outside the sweep from a to c, so the arc
  // is the half from c on to a. A p at 300 is 120 past c, within the remaining 180.
  const bool within = anticlockwise ? from(p, a) <= sweepAC : from(p, c) <= kTwoPi - sweepAC;
  if (within) return radial;
  // Beside the open part of an arc the nearest point is one of its two ends.
  return std::min(std::hypot(p.x - a.x, p.y - a.y), std::hypot(p.x - c.x, p.y - c.y));
}

// Whether what the entity draws passes within box of p.
bool EntityPassesNear(const VdDbEntity *entity, const VdGePoint3d &p, double box) {
  // The entity is drawn into a private recording, so the test covers what is shown, including the
  // contents of a block reference.
  VdGiRecording recording;
  vdgiDrawEntity(entity, &recording, nullptr);
  for (const VdGiPrimitive &primitive : recording.primitives) {
    const std::vector<VdGePoint3d> &pts = primitive.points;
    switch (primitive.kind) {
      case VdGiPrimitiveKind::kPolyline:
      case VdGiPrimitiveKind::kPolygon:
        // Comparing i + 1 with the size keeps an empty list from wrapping round. Only edges are
        // measured, so a point well inside a filled polygon is no hit.
        for (size_t i = 0; i + 1 < pts.size(); ++i)
          if (SegmentDistance(p, pts[i], pts[i + 1]) <= box) return true;
        if (pts.size() == 1 && SegmentDistance(p, pts[0], pts[0]) <= box) return true;
        // A polygon arrives without its first point repeated, so the closing edge is measured
        // separately.
        if (primitive.kind == VdGiPrimitiveKind::kPolygon && pts.size() > 2 &&
            SegmentDistance(p, pts.back(), pts.front()) <= box)
          return true;
        break;
      case VdGiPrimitiveKind::kCircle:
      case VdGiPrimitiveKind::kArc:
        if (pts.size() == 3 &&
            CircleDistance(p, pts[0], pts[1], pts[2], primitive.kind == VdGiPrimitiveKind::kArc) <= box)
          return true;
        break;
      case VdGiPrimitiveKind::kText:
        // Text is hit only near its insertion point, not along its letters.
        if (SegmentDistance(p, primitive.position, primitive.position) <= box) return true;
        break;
    }
  }
  return false;
}

}  // namespace

// ---- transactions ---------------------------------------------------------------------------------------

VdStatus VdTransactionManager::startTransaction() {
  // Transactions live in the working database as frames, and the manager keeps no depth of its
  // own. A change of working database therefore changes which frames these calls see.
  VdDbDatabase *db = vdbWorkingDatabase();
  if (!db) return Vd_eNotInDatabase;
  db->startTransactionFrame();
  return Vd_eOk;
}

VdStatus VdTransactionManager::endTransaction() {
  VdDbDatabase *db = vdbWorkingDatabase();
  if (!db) return Vd_eNotInDatabase;
  // A false result from the database is reported as not applicable, which callers can tell apart
  // from having no database at all.
  return db->endTransactionFrame() ? Vd_eOk : Vd_eNotApplicable;
}

VdStatus VdTransactionManager::abortTransaction() {
  VdDbDatabase *db = vdbWorkingDatabase();
  if (!db) return Vd_eNotInDatabase;
  return db->abortTransactionFrame() ? Vd_eOk : Vd_eNotApplicable;
}

int32_t VdTransactionManager::numActiveTransactions() const {
  VdDbDatabase *db = vdbWorkingDatabase();
  return db ? db->transactionDepth() : 0;
}

void VdTransactionManager::queueForGraphicsFlush(const VdDbObjectId &entity) { queued_.push_back(entity); }

// While flushing is disabled the queue is kept and the flush is not counted, so the queued ids
// wait for a later call.
void VdTransactionManager::flushGraphics() {
  if (!flushEnabled_) return;
  queued_.clear();
  ++flushes_;
}

// Drops the open frames of the working database, if there is one. Whether the manager is reported
// as present is not changed here.
void VdTransactionManager::reset() {
  if (VdDbDatabase *db = vdbWorkingDatabase()) db->dropTransactionFrames();
  queued_.clear();
  flushes_ = 0;
  flushEnabled_ = true;
}

// Returns null while the manager is marked absent, so callers must check. The manager object and
// its queue live on meanwhile.
VdTransactionManager *vdTransactionManager() { return S().managerPresent ? &S().manager : nullptr; }
void vdSetTransactionManagerPresent(bool present) { S().managerPresent = present; }

// ---- views ----------------------------------------------------------------------------------------------------

VdStatus vdedSetCurrentView(const VdDbViewTableRecord &view) {
  VdGePoint3d world, user, target, direction;
  // This conversion comes first because it is the one that can fail, on a view direction without
  // length. A refused view is thus neither recorded nor written to the host variables.
  if (!ToWorld(view, view.centerPoint, VdCoordSystem::kDisplay, false, &world)) return Vd_eInvalidInput;
  S().setViews.push_back(view);
  FromWorld(view, world, VdCoordSystem::kUser, false, &user);
  FromWorld(view, view.target, VdCoordSystem::kUser, false, &target);
  // The direction is converted as a displacement, otherwise the user origin would be subtracted
  // from it.
  FromWorld(view, AsPoint(view.viewDirection), VdCoordSystem::kUser, true, &direction);
  SetPoint(u"VIEWCTR", {user.x, user.y, user.z});
  SetReal(u"VIEWSIZE", view.height);
  SetPoint(u"VIEWDIR", direction);
  SetPoint(u"TARGET", target);
  // Target and direction are both in user coordinates by now, so the camera is one direction
  // vector away from the target.
  SetPoint(u"CAMERA", target + AsVector(direction));
  SetReal(u"VIEWTWIST", view.viewTwist);
  SetReal(u"LENSLENGTH", view.lensLength);
  SetReal(u"FRONTZ", view.frontClipDistance);
  SetReal(u"BACKZ", view.backClipDistance);
  VdHostVariable mode = Variable(u"VIEWMODE");
  // The last flag is stored inverted: 16 is set when the front clip is not at the eye. Perspective
  // with front clipping away from the eye gives 1 + 2 + 16 = 19. vdCurrentView decodes the same
  // bits.
  mode.integer = (view.perspectiveEnabled ? 1 : 0) | (view.frontClipEnabled ? 2 : 0) |
                 (view.backClipEnabled ? 4 : 0) | (view.frontClipAtEye ? 0 : 16);
  vdSetHostVariable(u"VIEWMODE", mode);
  if (!view.visualStyleId.isNull()) vdSetCurrentVisualStyle(view.visualStyleId);
  return Vd_eOk;
}

// A reference to the live record, so later views appear in it and vdClearSetViewRecord empties it.
const std::vector<VdDbViewTableRecord> &vdSetViewRecord() { return S().setViews; }
void vdClearSetViewRecord() { S().setViews.clear(); }

VdDbViewTableRecord vdCurrentView() {
  // Rebuilds a view from the host variables, the reverse of vdedSetCurrentView. The variables hold
  // points in user coordinates, so the result follows the user system in force at the time of the
  // call.
  VdDbViewTableRecord view;
  const int32_t mode = Variable(u"VIEWMODE").integer;
  view.perspectiveEnabled = (mode & 1) != 0;
  view.frontClipEnabled = (mode & 2) != 0;
  view.backClipEnabled = (mode & 4) != 0;
  view.frontClipAtEye = (mode & 16) == 0;
  view.height = Variable(u"VIEWSIZE").real;
  view.viewTwist = Variable(u"VIEWTWIST").real;
  view.lensLength = Variable(u"LENSLENGTH").real;
  view.frontClipDistance = Variable(u"FRONTZ").real;
  view.backClipDistance = Variable(u"BACKZ").real;
  const VdGePoint3d screen = Variable(u"SCREENSIZE").point;
  // The width follows from the shape of the screen: a height of 30 on 800 by 600 gives 40. Without
  // a screen height the view is taken as square.
  view.width = screen.y > 0.0 ? view.height * screen.x / screen.y : view.height;
  VdGePoint3d direction;
  // The conversions out of user coordinates read nothing from the view, so it can be passed while
  // still half filled.
  ToWorld(view, Variable(u"TARGET").point, VdCoordSystem::kUser, false, &view.target);
  ToWorld(view, Variable(u"VIEWDIR").point, VdCoordSystem::kUser, true, &direction);
  view.viewDirection = AsVector(direction);
  VdGePoint3d centre;
  ToWorld(view, Variable(u"VIEWCTR").point, VdCoordSystem::kUser, false, &centre);
  // This step reads the target, direction and twist of the view, so those must be set before it.
  FromWorld(view, centre, VdCoordSystem::kDisplay, false, &view.centerPoint);
  view.visualStyleId = vdCurrentVisualStyle();
  return view;
}

void vdSetUcs(const VdGePoint3d &origin, const VdGeVector3d &xAxis, const VdGeVector3d &yAxis) {
  Session &s = S();
  // The z axis comes from the two given axes, and y is then worked out again from z and x. A y
  // axis that is not square to x is thereby corrected: x (1, 0, 0) with y (1, 1, 0) ends as y (0,
  // 1, 0).
  VdGeVector3d x = xAxis, z = Cross(xAxis, yAxis);
  // Axes without length or in line with each other are ignored, and the previous system stays in
  // force whole, since nothing has been stored yet.
  if (!Unit(&x) || !Unit(&z)) return;
  s.ucsOrigin = origin;
  s.ucsX = x;
  s.ucsZ = z;
  s.ucsY = Cross(z, x);
}

void vdResetUcs() { vdSetUcs({0, 0, 0}, {1, 0, 0}, {0, 1, 0}); }

bool vdTransForView(const VdDbViewTableRecord &view, const VdGePoint3d &in, VdCoordSystem from, VdCoordSystem to,
                    bool displacement, VdGePoint3d *out) {
  if (!out) return false;
  VdGePoint3d world;
  // Goes by way of world coordinates, so each system needs only one conversion each way. If either
  // step fails, out is left untouched.
  return ToWorld(view, in, from, displacement, &world) && FromWorld(view, world, to, displacement, out);
}

bool vdTrans(const VdGePoint3d &in, VdCoordSystem from, VdCoordSystem to, bool displacement, VdGePoint3d *out) {
  return vdTransForView(vdCurrentView(), in, from, to, displacement, out);
}

// ---- documents -------------------------------------------------------------------------------------------

VdStatus vdDocLock(int32_t mode) {
  // Without an open document nothing is recorded. Otherwise the mode goes into the record and the
  // depth grows by one, so nested locks need as many unlocks.
  if (!vdDocDatabase()) return Vd_eNotApplicable;
  S().locks.push_back(mode);
  ++S().lockDepth;
  return Vd_eOk;
}

VdStatus vdDocUnlock() {
  if (!vdDocDatabase()) return Vd_eNotApplicable;
  // The attempt is recorded before the depth is checked, so an unlock without a lock shows in the
  // record although it is refused and the depth stays at 0.
  S().locks.push_back(kVdDocNotLocked);
  if (S().lockDepth == 0) return Vd_eNotApplicable;
  --S().lockDepth;
  return Vd_eOk;
}

const std::vector<int32_t> &vdDocLockRecord() { return S().locks; }
int32_t vdDocLockDepth() { return S().lockDepth; }

namespace {
// Held outside Session, so vdResetHostSession has to clear it separately.
int32_t gMadeCurrent = 0;
}  // namespace

VdStatus vdDocMakeCurrent(bool) {
  if (!vdDocDatabase()) return Vd_eNotApplicable;
  ++gMadeCurrent;
  return Vd_eOk;
}
int32_t vdDocMakeCurrentCount() { return gMadeCurrent; }

VdStatus vdDocSendString(const char16_t *text, bool activate, bool wrapUpInactive, bool echo) {
  if (!text || !vdDocDatabase()) return Vd_eNotApplicable;
  S().sent.push_back(VdSentString{text, activate, wrapUpInactive, echo});
  // The text goes ahead of the answers already waiting, so the next prompt to take from the front
  // reads it first.
  vdPromptAnswers().push_front(text);
  return Vd_eOk;
}

const std::vector<VdSentString> &vdSentStringRecord() { return S().sent; }

void vdSetPickFirst(const std::vector<VdDbObjectId> &entities) { S().pickFirst = entities; }
const std::vector<VdDbObjectId> &vdPickFirst() { return S().pickFirst; }
void vdSetGripped(const std::vector<VdDbObjectId> &entities) { S().gripped = entities; }
const std::vector<VdDbObjectId> &vdGripped() { return S().gripped; }

// The address of a static serves as the window handle: it is never null and stays the same for the
// whole run. It is only a token and does not point to a real window.
void *vdDocWindow() {
  static int documentWindow = 0;
  return &documentWindow;
}

// ---- display ------------------------------------------------------------------------------------------------

void vdSetStatusText(int32_t area, const char16_t *text) { S().status[area] = text ? text : u""; }
std::u16string vdStatusText(int32_t area) {
  auto found = S().status.find(area);
  // An area that was never set reads as empty text, and looking it up does not create an entry.
  return found == S().status.end() ? std::u16string() : found->second;
}
void vdClearStatusTexts() { S().status.clear(); }

namespace {
std::vector<VdProgressMeterCall> &ProgressMeterRecord() {
  static std::vector<VdProgressMeterCall> record;
  return record;
}
}  // namespace

// The progress calls show nothing; they are kept in order in one record, each with its kind and
// the values that belong to it.
int32_t vdSetStatusBarProgressMeter(const char16_t *text, int32_t low, int32_t high) {
  VdProgressMeterCall call;
  call.kind = VdProgressMeterCall::kShow;
  call.text = text ? text : u"";
  call.low = low;
  call.high = high;
  ProgressMeterRecord().push_back(call);
  return 0;
}
int32_t vdSetStatusBarProgressMeterPos(int32_t position) {
  VdProgressMeterCall call;
  call.kind = VdProgressMeterCall::kPosition;
  call.position = position;
  ProgressMeterRecord().push_back(call);
  return 0;
}
void vdRestoreStatusBar() {
  VdProgressMeterCall call;
  call.kind = VdProgressMeterCall::kRestore;
  ProgressMeterRecord().push_back(call);
}
const std::vector<VdProgressMeterCall> &vdProgressMeterRecord() { return ProgressMeterRecord(); }
void vdClearProgressMeterRecord() { ProgressMeterRecord().clear(); }
void vdRedisplayPrompt() { ++S().promptRedisplays; }
void vdUpdateDisplay() { ++S().displayUpdates; }
void vdRedrawView() {
  ++S().redraws;
  // Temporary vectors last only until the next redraw. vdUpdateDisplay counts its call and leaves
  // them in place.
  S().tempVectors.clear();
}
int32_t vdPromptRedisplayCount() { return S().promptRedisplays; }
int32_t vdDisplayUpdateCount() { return S().displayUpdates; }
int32_t vdRedrawCount() { return S().redraws; }
void vdClearDisplayCounts() { S().promptRedisplays = S().displayUpdates = S().redraws = 0; }
void vdedGrDraw(const VdGePoint3d &from, const VdGePoint3d &to, int32_t color, int32_t highlight) {
  S().tempVectors.push_back(VdTempVector{from, to, color, highlight});
}
const std::vector<VdTempVector> &vdTempVectors() { return S().tempVectors; }

// ---- applications ------------------------------------------------------------------------------------------

bool vdIsApplicationRegistered(const VdDbDatabase *database, const char16_t *appName) {
  // Names are compared without regard to case, so this walks the list instead of using an exact
  // search.
  if (!database || !appName) return false;
  for (const std::u16string &name : database->registeredApplications())
    if (WStrICmp(name.c_str(), appName) == 0) return true;
  return false;
}

bool vdRegisterApplication(VdDbDatabase *database, const char16_t *appName) {
  if (!database || !appName || !*appName) return false;
  // A name already present in another case counts as registered: the call still succeeds and the
  // first spelling is kept.
  if (!vdIsApplicationRegistered(database, appName)) database->registeredApplications().emplace_back(appName);
  return true;
}

// ---- entity pick -----------------------------------------------------------------------------------------

int32_t vdedEntSel(const char16_t *prompt, VdDbObjectId *entity, VdGePoint3d *point) {
  // Cleared before anything can fail, so the caller sees a null id after every result other than a
  // successful pick.
  if (entity) entity->setNull();
  const std::u16string keywords = vdedTakeKeywords();
  std::u16string line;
  if (vdGetString(prompt, &line) != kVdRtNorm) return kVdRtCan;
  line = vdTrimmed(line);
  if (line.empty()) return kVdRtNone;
  if (line == u"*CANCEL*") return kVdRtCan;
  // With a keyword list, an answer that is neither a handle nor a point is a keyword answer.
  VdGePoint3d typed;
  if (!keywords.empty() && line[0] != u'#' && !vdParsePointAnswer(line, &typed))
    return vdedKeywordAnswer(keywords, line);
  // A pick the host cannot take is said before the command hears of it, and noted refused.
  const auto refuse = [&line](const char16_t *format, const std::u16string &named) {
    // The refused text is printed and the answer is noted before the error code goes back, so each
    // failing branch below can end in a single return.
    vdutPrintf(format, named.c_str());
    vdRefuseAnswer(line);
    return kVdRtError;
  };
  VdDbDatabase *db = vdbWorkingDatabase();
  if (!db) return refuse(u"Nothing can be picked at %ls: no drawing is open.\n", line);
  VdDbBlockTableRecord *space = nullptr;
  if (vdbOpenObject(space, db->currentSpaceId(), VdOpenMode::kForRead) != Vd_eOk)
    return refuse(u"Nothing can be picked at %ls: the drawing has no current space.\n", line);
  // The list is copied and the space closed at once, because the search further down opens objects
  // of its own.
  const std::vector<VdDbObjectId> ids = space->entities();
  space->close();
  VdDbObjectId found;
  VdGePoint3d picked;
  if (line[0] == u'#') {
    const std::u16string handle = line.substr(1);
    // Searches from the end of the list and stops at the first match. With entries 2A, 2B and 2C,
    // of which 2C is no longer live, "#last" finds 2B.
    for (auto it = ids.rbegin(); it != ids.rend() && found.isNull(); ++it) {
      if (!db->holdsLiveHandle(it->handle)) continue;
      if (WStrICmp(handle.c_str(), u"last") == 0) {
        found = *it;
      } else {
        char16_t hex[32];
        // The handle is written as hexadecimal without leading zeros and compared without regard
        // to case, so "#2a" finds 2A but "#02A" does not.
        WFormat(hex, 32, u"%llX", static_cast<unsigned long long>(it->handle));
        if (WStrICmp(hex, handle.c_str()) == 0) found = *it;
      }
    }
  } else {
    const size_t comma = line.find(u',');
    double x = 0.0, y = 0.0;
    if (comma == std::u16string::npos || !vdParseReal(line.substr(0, comma), &x) ||
        !vdParseReal(line.substr(comma + 1), &y))
      return refuse(u"\"%ls\" is not a point or an object handle.\n", line);
    // A typed pick lies at height 0, and the distance tests use only x and y in any case.
    picked = {x, y, 0.0};
    const std::vector<VdDbObjectId> near = vdSelectAtPoint(picked);
    // vdSelectAtPoint lists the entities latest first, so where several overlap the last one in
    // the space is picked.
    if (!near.empty()) found = near.front();
  }
  if (found.isNull()) {
    if (line[0] != u'#') return refuse(u"Nothing found at %ls.\n", line);
    if (WStrICmp(line.c_str(), u"#last") == 0) return refuse(u"The drawing holds no object for %ls.\n", line);
    return refuse(u"No object has the handle %ls.\n", line.substr(1));
  }
  if (entity) *entity = found;
  if (point) *point = picked;
  return kVdRtNorm;
}

std::vector<VdDbObjectId> vdSelectAtPoint(const VdGePoint3d &point) {
  // Returns an empty list when there is no working database or its current space cannot be opened.
  std::vector<VdDbObjectId> near;
  VdDbDatabase *db = vdbWorkingDatabase();
  if (!db) return near;
  VdDbBlockTableRecord *space = nullptr;
  if (vdbOpenObject(space, db->currentSpaceId(), VdOpenMode::kForRead) != Vd_eOk) return near;
  const std::vector<VdDbObjectId> ids = space->entities();
  space->close();
  const double pixels = Variable(u"SCREENSIZE").point.y;
  // The pick box reaches three pixels to each side, in drawing units. A view height of 100 on 600
  // pixels gives 3 * 100 / 600 = 0.5. Without a screen height the box is 0 and only exact hits
  // count.
  const double box = pixels > 0.0 ? 3.0 * Variable(u"VIEWSIZE").real / pixels : 0.0;
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    // Ids that are no longer live remain in the list, so they are passed over before any attempt
    // to open them.
    if (!db->holdsLiveHandle(it->handle)) continue;
    VdDbEntity *candidate = nullptr;
    if (vdbOpenObject(candidate, *it, VdOpenMode::kForRead) != Vd_eOk) continue;
    if (EntityPassesNear(candidate, point, box)) near.push_back(*it);
    candidate->close();
  }
  return near;
}

// ---- analytics --------------------------------------------------------------------------------------------

bool vdAnalyticsIsInitialised() { return S().analyticsInitialised; }
void vdAnalyticsSetInitialised(bool initialised) { S().analyticsInitialised = initialised; }

bool vdAnalyticsRegisterAddIn(const char16_t *configFile) {
  Session &s = S();
  // The attempt is logged even when analytics has not been initialised and the registration is
  // refused.
  s.analytics.push_back(u"register " + std::u16string(configFile ? configFile : u""));
  if (!s.analyticsInitialised) return false;
  s.analyticsRegistered = true;
  return true;
}

void vdAnalyticsUnregisterAddIn() {
  S().analytics.push_back(u"unregister");
  S().analyticsRegistered = false;
}

int32_t vdAnalyticsCommandStart(const char16_t *group, const char16_t *name) {
  Session &s = S();
  // 0 stands for no command, as real ids start at 1.
  if (!s.analyticsRegistered) return 0;
  const int32_t id = s.analyticsNextId++;
  s.analyticsOpen.push_back(id);
  s.analytics.push_back(WFormatString(u"start %d %ls %ls", id, group ? group : u"", name ? name : u""));
  return id;
}

bool vdAnalyticsCommandEnd(int32_t id) {
  Session &s = S();
  // Commands may end in any order, since the id is searched for among all the open ones. Once
  // ended, an id is gone and a second end with it returns false.
  auto open = std::find(s.analyticsOpen.begin(), s.analyticsOpen.end(), id);
  if (!s.analyticsRegistered || open == s.analyticsOpen.end()) return false;
  s.analyticsOpen.erase(open);
  s.analytics.push_back(WFormatString(u"end %d", id));
  return true;
}

bool vdAnalyticsWayPoint(const char16_t *name, const char16_t *state, const std::vector<VdAnalyticsAttribute> &attributes) {
  Session &s = S();
  if (!s.analyticsRegistered) return false;
  // The line holds the name, the state, the number of attributes and then each attribute:
  // "waypoint save done 1 mode=fast".
  std::u16string line = WFormatString(u"waypoint %ls %ls %d", name ? name : u"", state ? state : u"",
                                      int32_t(attributes.size()));
  for (const VdAnalyticsAttribute &a : attributes) line += u" " + a.name + u"=" + a.value;
  s.analytics.push_back(line);
  return true;
}

const std::vector<std::u16string> &vdAnalyticsRecord() { return S().analytics; }
void vdAnalyticsClear() { S().analytics.clear(); }

namespace {
// The colours and their availability are separate, so colours set while unavailable are kept and
// are handed out once availability returns.
struct ColourState {
  VdColorSettings colours;
  bool available = true;
};
ColourState &Colours() {
  static ColourState state;
  return state;
}
}  // namespace

bool vdGetCurrentColors(VdColorSettings *colors) {
  // When colours are unavailable the caller's settings are left as they were.
  if (!Colours().available || !colors) return false;
  *colors = Colours().colours;
  return true;
}
void vdSetCurrentColors(const VdColorSettings &colors) { Colours().colours = colors; }
void vdSetCurrentColorsAvailable(bool available) { Colours().available = available; }

void vdResetHostSession() {
  Colours() = ColourState();
  // The manager is reached through the session directly, because vdTransactionManager returns null
  // if it had been marked absent.
  S().manager.reset();
  Session &s = S();
  s.managerPresent = true;
  s.setViews.clear();
  // Goes through vdSetUcs so that the origin and all three axes are reset together.
  vdResetUcs();
  s.locks.clear();
  s.lockDepth = 0;
  s.sent.clear();
  s.pickFirst.clear();
  s.gripped.clear();
  s.status.clear();
  s.promptRedisplays = s.displayUpdates = s.redraws = 0;
  s.tempVectors.clear();
  s.analyticsInitialised = s.analyticsRegistered = false;
  s.analyticsNextId = 1;
  s.analyticsOpen.clear();
  s.analytics.clear();
  gMadeCurrent = 0;
  vdResetViewports();
}
