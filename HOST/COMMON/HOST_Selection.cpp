/*
** Selection sets, prompts and follow points of the host modules (see HOST_Selection.h).
*/
#include "HOST/COMMON/HOST_Selection.h"

#include "HOST/COMMON/HOST_Services.h"
#include "HOST/COMMON/HOST_Utilities.h"
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_HostInterface.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SCVERTEX.h"
#include "dwg/DWG_pline.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDbCurveEntities.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Turns what the user has selected or picks in the drawing into engine records and lists of follow
// points. Each pick opens the host object for read, judges or reads it, and closes it before the
// verdict is acted on: accept, or print a message and ask again. ReadEntity serves both the
// interactive pick and the extraction from a stored identifier; a ReadRequest tells it which kinds
// to accept and how to treat curves. Keyword answers from the prompts go through KeywordAnswer to
// FindOption. The follow list belongs to the caller, and a refused read empties it.
constexpr int32_t kInputChars = 1024;
constexpr int32_t kMessageChars = 400;
constexpr int16_t kFollowPtsStructID = 600;
constexpr double kTwoPi = 6.283185307179586;

// The selected entities: the gripped set when there is one, else the pick-first set.
std::vector<VdDbObjectId> SelectedEntities() {
  const std::vector<VdDbObjectId> &gripped = vdGripped();
  return gripped.empty() ? vdPickFirst() : gripped;
}

// The engine record of a program entity of the system at id, or null (not one, or not openable).
MelbrinCadEntity *ProgramRecordOf(const VdDbObjectId &id) {
  // The object is open only while its class and record are looked up. The record is returned after
  // the close, so callers hold an engine pointer and no open host object.
  VdDbObject *object = nullptr;
  if (vdbOpenObject(object, id, VdOpenMode::kForRead) != Vd_eOk) return nullptr;
  MelbrinCadEntity *record = nullptr;
  if (IsOfClass(object, kProgramEntityClass, nullptr)) EngineRecordOfEntity(object, &record);
  object->close();
  return record;
}

// A null record reads as kind 0 instead of being dereferenced, so ReadEntity can ask for the kind
// without first checking what EngineRecordOfEntity delivered.
int16_t StructIDOf(const void *record) {
  return record ? static_cast<const StructHeader *>(record)->StructID : int16_t(0);
}

// The selected program records of structID (0 any), in selection order.
std::vector<MelbrinCadEntity *> SelectedRecords(int16_t structID) {
  std::vector<MelbrinCadEntity *> records;
  for (const VdDbObjectId &id : SelectedEntities()) {
    MelbrinCadEntity *record = ProgramRecordOf(id);
    if (record && (structID == 0 || StructIDOf(record) == structID)) records.push_back(record);
  }
  return records;
}

// The prompt without trailing carriage returns and line feeds, with a line feed in front.
std::u16string PromptText(const char16_t *prompt) {
  // A null prompt counts as an empty one and comes out as a lone line feed. Only line ends at the
  // back are stripped: "Pick:\r\n" becomes "\nPick:", while a line feed inside the text stays.
  std::u16string text = prompt ? prompt : u"";
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.pop_back();
  return u"\n" + text;
}

// A user-interface text with a leading line feed; an id of 0 gives an empty text.
std::u16string MessageText(int32_t id) {
  if (id == 0) return {};
  char16_t buffer[kMessageChars];
  // A failed lookup empties the buffer, since its content cannot be relied on then. The result is
  // a lone line feed, not the empty text an id of 0 gives, so PrintMessage still prints it.
  if (GetString(id, buffer, int32_t(sizeof buffer), nullptr, nullptr, nullptr, nullptr) < 0) buffer[0] = 0;
  return u"\n" + std::u16string(buffer);
}

// An empty text prints nothing; this is how a message id of 0 keeps a refusal silent.
void PrintMessage(const std::u16string &text) {
  if (!text.empty()) vdCommandLineText(text.c_str());
}

// The keyword answer looked up: 1 known, -1 not in the list.
int32_t KeywordAnswer(const char16_t *keywords, int32_t *index) {
  // The typed word is fetched with vdedGetInput, not taken from the buffer the prompt filled, so
  // one lookup serves string, point and entity prompts alike.
  char16_t input[kInputChars];
  vdedGetInput(input, kInputChars);
  int32_t found = 0;
  const int32_t result = FindOption(keywords, input, &found);
  // Written for an unknown word too, as 0. A null keyword list is allowed here, because FindOption
  // answers -1 for it.
  if (index) *index = found;
  return result;
}

bool HasKeywords(const char16_t *keywords) { return keywords && *keywords; }

// Appends one follow point; false when the engine gives no record.
bool AddFollowPoint(LinkedList *list, double x, double y, double z, double bulge) {
  // A null list is accepted: ReadEntity then still judges the entity and fills in the path, row or
  // name, but collects no points.
  if (!list) return false;
  auto *point = static_cast<FollowPts *>(AllocateMemory(kFollowPtsStructID, int32_t(sizeof(FollowPts)), __FILE__,
                                                        __LINE__));
  if (!point) return false;
  point->Point = sPoint{x, y, z};
  // The bulge describes the segment that leaves this point for the next one; 0 is a straight
  // segment.
  point->Bulge = bulge;
  AddToLList(point, list);
  return true;
}

// Empties the list but leaves the LinkedList itself to the caller. Head and tail must both be
// cleared, as only the head is handed to the release and the next AddFollowPoint would otherwise
// append to freed records.
void FreeFollowPoints(LinkedList *list) {
  if (!list || !list->Head) return;
  ReleaseListMemory(list->Head, nullptr, __FILE__, __LINE__);
  list->Head = list->Tail = nullptr;
}

// Why a reader refused an object.
enum class Refusal { kNone, kWrongObject, kCurves, kSilent };

// The pointers double as permissions: in a pick, a null path, parkingRow or name makes ReadEntity
// refuse that kind as a wrong object. While extracting, paths and parking rows are accepted
// without them.
struct ReadRequest {
  int32_t profileMode = 0;
  bool refuseCurves = false;      // a curves message is given (pick) or refuse curves is set (extract)
  bool extracting = false;        // ExtractSelectedObjectData: arcs are sampled, no blocks
  bool allowBlocks = false;
  PathHeader **path = nullptr;
  ParkingRowDetails **parkingRow = nullptr;
  char16_t *name = nullptr;
};

// The arc's sweep, anticlockwise from its start angle to its end angle, in (0, 2 pi].
double ArcSweep(const VdDbArc *arc) {
  // Angles may wrap past zero. From 3 pi / 2 to pi / 2 the remainder is -pi, and adding 2 pi gives
  // a sweep of pi. Equal angles leave 0, which becomes a full turn instead of an empty arc.
  double sweep = std::fmod(arc->endAngle() - arc->startAngle(), kTwoPi);
  if (sweep <= 0.0) sweep += kTwoPi;
  return sweep;
}

// The angle need not be reduced to one turn, so callers can pass start plus sweep directly. Each
// point takes its z from the centre.
VdGePoint3d ArcPoint(const VdDbArc *arc, double angle) {
  const VdGePoint3d c = arc->center();
  return {c.x + arc->radius() * std::cos(angle), c.y + arc->radius() * std::sin(angle), c.z};
}

// Reads one opened entity into list by its kind. The refusal tells the caller what to print.
Refusal ReadEntity(VdDbEntity *entity, const ReadRequest &request, LinkedList *list) {
  // The civil edition's objects wait for its readers; they refuse the pick meanwhile.
  static const char16_t *const kCivilNames[] = {u"QURO_AUTO_FEATURE_LINE", u"QURO_FEATURE_LINE", u"QURO_ALIGNMENT",
                                                u"QURO_CORRIDOR", u"QURO_PROFILE"};
  // The kinds are tested in order and the first match decides. These refusals stand ahead of the
  // casts, so an object of such a class never reaches a curve reader, even if it would also cast
  // to a host curve.
  for (const char16_t *civil : kCivilNames)
    if (IsOfClass(entity, nullptr, civil)) return Refusal::kWrongObject;
  if (IsOfClass(entity, u"QuroDbAlignment", nullptr) || IsOfClass(entity, u"QuroDbVAlignment", nullptr))
    return Refusal::kWrongObject;

  if (IsOfClass(entity, kProgramEntityClass, nullptr)) {
    if (request.profileMode) return Refusal::kWrongObject;
    MelbrinCadEntity *record = nullptr;
    EngineRecordOfEntity(entity, &record);
    const int16_t kind = StructIDOf(record);
    if (kind == STRUCTID_PathHeader) {
      if (!request.path && !request.extracting) return Refusal::kWrongObject;
      auto *path = reinterpret_cast<PathHeader *>(record);
      // The caller gets the engine's own record, not a copy; the follow points below are copies of
      // its coordinates.
      if (request.path) *request.path = path;
      // The first unit's location at the first computed point, then each section's target.
      if (auto *first = static_cast<PathPoint *>(path->Points.Head)) {
        // A path without computed points skips this start, and the list then holds the section
        // targets alone.
        const sPoint p = PathPointUnits(first)[0].Point;
        AddFollowPoint(list, p.x, p.y, p.z, 0.0);
      }
      for (auto *section = static_cast<PathSection *>(path->Sections.Head); section;
           section = static_cast<PathSection *>(section->Header.Next))
        AddFollowPoint(list, section->RequestedPoint.x, section->RequestedPoint.y, section->RequestedPoint.z, 0.0);
      return Refusal::kNone;
    }
    if (kind == STRUCTID_ParkingRowDetails) {
      if (!request.parkingRow && !request.extracting) return Refusal::kWrongObject;
      // A parking row is accepted without adding a follow point, so success does not promise a
      // filled list.
      if (request.parkingRow) *request.parkingRow = reinterpret_cast<ParkingRowDetails *>(record);
      return Refusal::kNone;
    }
    return Refusal::kWrongObject;
  }
  // Program entities were turned away above under the same mode, so in profile mode nothing
  // reaches the readers below.
  if (request.profileMode) return Refusal::kWrongObject;

  if (auto *reference = VdDbBlockReference::cast(entity)) {
    if (request.extracting || !request.allowBlocks || !request.name) return Refusal::kWrongObject;
    // The name is written with a capacity of kSelectedNameChars, so whoever passes a name buffer
    // must provide at least that many characters. A reference without a readable name is refused
    // like any wrong object.
    if (!GetBlockReferenceName(reference, request.name, kSelectedNameChars) || !*request.name)
      return Refusal::kWrongObject;
    return Refusal::kNone;
  }
  if (auto *spline = VdDbSpline::cast(entity)) {
    // Tested before the shape of the spline, so that a closed spline in a pick without curves also
    // gets the curves message and not the wrong-object one.
    if (request.refuseCurves) return Refusal::kCurves;
    if (spline->isClosed() || spline->isPeriodic() || !spline->isPlanar()) return Refusal::kWrongObject;
    double start = 0.0, end = 0.0, length = 0.0;
    VdGePoint3d p;
    if (spline->getStartParam(start) != Vd_eOk || spline->getEndParam(end) != Vd_eOk ||
        spline->getDistAtParam(end, length) != Vd_eOk)
      return Refusal::kWrongObject;
    // The start, a point at every sampling step along the curve while short of its length, the end.
    const double step = CurveSamplingStep(length);
    spline->getPointAtParam(start, p);
    AddFollowPoint(list, p.x, p.y, p.z, 0.0);
    // The bound leaves room for the two ends, so a spline gives at most kMostSampledCurvePoints
    // points however small the step is. A sample the host cannot compute is left out and the rest
    // go on.
    for (int32_t i = 1; i < kMostSampledCurvePoints - 1 && step * i < length; ++i)
      if (spline->getPointAtDist(step * i, p) == Vd_eOk) AddFollowPoint(list, p.x, p.y, p.z, 0.0);
    spline->getPointAtParam(end, p);
    AddFollowPoint(list, p.x, p.y, p.z, 0.0);
    return Refusal::kNone;
  }
  if (auto *line = VdDbLine::cast(entity)) {
    const VdGePoint3d s = line->startPoint(), e = line->endPoint();
    AddFollowPoint(list, s.x, s.y, s.z, 0.0);
    AddFollowPoint(list, e.x, e.y, e.z, 0.0);
    return Refusal::kNone;
  }
  if (auto *arc = VdDbArc::cast(entity)) {
    if (request.refuseCurves) return Refusal::kCurves;
    const double sweep = ArcSweep(arc);
    const double start = arc->startAngle();
    // A pick keeps the arc as one bulged segment of two points; extraction replaces it by straight
    // pieces.
    if (!request.extracting) {
      // The bulge of the whole arc: tan(sweep / 4), positive as host arcs run anticlockwise.
      const VdGePoint3d s = ArcPoint(arc, start), e = ArcPoint(arc, start + sweep);
      // The bulge sits on the start point because it belongs to the segment that begins there. A
      // half circle has sweep pi and so bulge tan(pi / 4) = 1; a quarter circle gives about 0.414.
      AddFollowPoint(list, s.x, s.y, s.z, std::tan(sweep / 4.0));
      AddFollowPoint(list, e.x, e.y, e.z, 0.0);
      return Refusal::kNone;
    }
    const double length = arc->radius() * sweep;
    const double step = CurveSamplingStep(length);
    // Radius 10 and sweep pi give a length of about 31.4; with step 2 that is 15 pieces and 16
    // points, spread evenly over the sweep and so about 2.09 apart along the arc.
    double count = std::floor(length / step);
    // At least ten pieces keep a short arc from collapsing to its chord. The negated test also
    // catches a count that is not a number, as from a length and step that are both 0, before it
    // is converted to an integer.
    if (!(count >= 10.0)) count = 10.0;
    // One below the limit, as n pieces need n + 1 points.
    if (count > kMostSampledCurvePoints - 1) count = kMostSampledCurvePoints - 1;
    const int32_t n = int32_t(count);
    for (int32_t i = 0; i <= n; ++i) {
      // The last point is computed from the full sweep, so rounding in the division cannot move
      // the arc's end.
      const VdGePoint3d p = ArcPoint(arc, i == n ? start + sweep : start + sweep * i / n);
      AddFollowPoint(list, p.x, p.y, p.z, 0.0);
    }
    return Refusal::kNone;
  }
  if (auto *polyline = VdDbPolyline::cast(entity)) {
    const std::vector<VdPolylineVertex> &vertices = polyline->vertices();
    // All bulges are checked before a point is added. A polyline of straight segments passes even
    // where curves are refused.
    if (request.refuseCurves)
      for (const VdPolylineVertex &v : vertices)
        if (v.bulge != 0.0) return Refusal::kCurves;
    for (const VdPolylineVertex &v : vertices) AddFollowPoint(list, v.x, v.y, polyline->elevation(), v.bulge);
    // Closure is marked on the last point; the first vertex is not repeated at the end of the
    // list.
    if (polyline->isClosed() && list && list->Tail) ++static_cast<FollowPts *>(list->Tail)->ClosedCounter;
    return Refusal::kNone;
  }
  if (auto *polyline = VdDb2dPolyline::cast(entity)) {
    // Only the vertices ShapeVertices returns are read, and both the curve test and the copying
    // use that same set.
    const std::vector<Vd2dPolylineVertex> used = ShapeVertices(*polyline);
    if (request.refuseCurves)
      for (const Vd2dPolylineVertex &v : used)
        if (v.bulge != 0.0) return Refusal::kCurves;
    for (const Vd2dPolylineVertex &v : used) AddFollowPoint(list, v.x, v.y, polyline->elevation(), v.bulge);
    return Refusal::kNone;
  }
  if (auto *polyline = VdDb3dPolyline::cast(entity)) {
    for (const VdGePoint3d &v : polyline->vertices()) AddFollowPoint(list, v.x, v.y, v.z, 0.0);
    return Refusal::kNone;
  }
  return Refusal::kWrongObject;
}

}  // namespace

// ---- selection services ------------------------------------------------------------------------------------

void *_impGetCurrentSelectionSetMelbrinCadEntity(int32_t structID, int32_t *count) {
  const std::vector<MelbrinCadEntity *> records = SelectedRecords(int16_t(structID));
  // Written in every outcome, so the caller can tell the two null results apart: 0 for nothing
  // selected, more than 1 for a selection refused as ambiguous.
  if (count) *count = int32_t(records.size());
  if (records.size() > 1) {
    DisplayCADResourceIDText(kTextSeveralObjectsSelected, nullptr, nullptr, nullptr, nullptr);
    return nullptr;
  }
  return records.empty() ? nullptr : records.back();
}

// No selected path is still a success: the result is 1 with *path null. Only several paths give
// -1, so callers must test the pointer as well as the result.
int32_t _impGetCurrentSelectionSetPath(PathHeader **path) {
  if (path) *path = nullptr;
  const std::vector<MelbrinCadEntity *> paths = SelectedRecords(STRUCTID_PathHeader);
  if (paths.size() > 1) {
    DisplayCADResourceIDText(kTextSeveralPathsSelected, nullptr, nullptr, nullptr, nullptr);
    return -1;
  }
  if (path && !paths.empty()) *path = reinterpret_cast<PathHeader *>(paths.back());
  return 1;
}

int32_t _impGetCurrentSelectionSetMultiplePaths(PathHeader **table) {
  if (!table) return 1;
  // The whole table is cleared first, so the entries after the last selected path are null. The
  // caller's table must have kSelectionPathTableSize entries; selected paths beyond that are
  // dropped without a message.
  for (int32_t i = 0; i < kSelectionPathTableSize; ++i) table[i] = nullptr;
  const std::vector<MelbrinCadEntity *> paths = SelectedRecords(STRUCTID_PathHeader);
  for (size_t i = 0; i < paths.size() && i < size_t(kSelectionPathTableSize); ++i)
    table[i] = reinterpret_cast<PathHeader *>(paths[i]);
  return 1;
}

// Both sets have to go: SelectedEntities falls back on the pick-first set as soon as the gripped
// one is empty, so clearing only the grips would leave a selection.
int32_t _impDropCurrentSelectionSet(int32_t) {
  vdSetPickFirst({});
  vdSetGripped({});
  _impFlushCADGraphics();
  return 1;
}

int32_t _impMakeCurrentSelectionSetEqualMelbrinCadEntity(void *object) {
  if (!object) return _impDropCurrentSelectionSet(0);
  MelbrinCadEntity *record = VoidIsValidMelbrinCadEntity(object);
  if (!record) return -1;
  VdDbObjectId id;
  // The id is resolved before either set is touched, so a failure leaves the user's selection as
  // it was.
  if (GetCADObjectId(&record->HostData.HostEntityID, &id) != 1 || id.isNull()) return -1;
  // The gripped set takes precedence in SelectedEntities, so old grips would hide the new
  // pick-first entity if they stayed.
  vdSetGripped({});
  vdSetPickFirst({id});
  return 1;
}

// ---- prompts -------------------------------------------------------------------------------------------------

int32_t FindOption(const char16_t *list, const char16_t *answer, int32_t *index) {
  if (index) *index = 0;
  if (!list || !answer || !*answer) return -1;
  // Whole blank-separated words, without case: a substring search would find "Do" inside "Undo".
  std::vector<std::u16string> words;
  const std::u16string text = list;
  size_t pos = 0;
  // Pos may equal the size after a trailing blank; that pass adds no word and moves pos past the
  // end, which stops the loop. Double blanks likewise give no empty words.
  while (pos <= text.size()) {
    size_t end = text.find(u' ', pos);
    if (end == std::u16string::npos) end = text.size();
    if (end > pos) words.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  for (size_t i = 0; i < words.size(); ++i) {
    if (WStrICmp(words[i].c_str(), answer) != 0) continue;
    int32_t before = 0;
    // Counts back to the start or to a lone underscore, so the words on each side of it are
    // numbered separately from 1. In "Left Right _ L R" both "Right" and "R" give 2, so matching
    // words must stand in the same order on both sides.
    for (size_t j = i; j > 0 && words[j - 1] != u"_"; --j) ++before;
    if (index) *index = before + 1;
    return 1;
  }
  return -1;
}

// Returns 1 for a known keyword, -1 for an answer not in the list, and 0 when the prompt ends any
// other way, such as by cancelling. The index is above 0 only with 1.
int32_t UserSelectCommand(const char16_t *keywords, const char16_t *prompt, int32_t *index) {
  if (index) *index = 0;
  if (HasKeywords(keywords)) vdedInitGet(0, keywords);
  char16_t answer[kInputChars];
  const int32_t status = vdedGetKword(PromptText(prompt).c_str(), answer, kInputChars);
  if (status != kVdRtNorm && status != kVdRtKword && status != kVdRtStr) return 0;
  return KeywordAnswer(keywords, index);
}

int32_t UserSelectText(const char16_t *keywords, const char16_t *prompt, int32_t *index, char16_t *text,
                       int32_t chars) {
  if (text && chars > 0) text[0] = 0;
  if (index) *index = 0;
  if (!text || chars <= 0) return 0;
  if (HasKeywords(keywords)) vdedInitGet(0, keywords);
  char16_t answer[kInputChars];
  const int32_t status = vdedGetString(1, PromptText(prompt).c_str(), answer, kInputChars);
  // A keyword leaves the text empty. Since typed text also returns 1, the caller tells them apart
  // by the index: 0 for typed text, 1 or more for a keyword.
  if (status == kVdRtKword || status == kVdRtStr) return KeywordAnswer(keywords, index);
  if (status != kVdRtNorm) return 0;
  WStrCpy(text, size_t(chars), answer);
  return 1;
}

int32_t UserSelectPoint(const char16_t *keywords, const char16_t *prompt, int32_t *index, sPoint *point,
                        const sPoint *base) {
  if (index) *index = 0;
  // Keywords are offered only when the caller also passes an index to receive the answer.
  if (HasKeywords(keywords) && index) vdedInitGet(0, keywords);
  VdGePoint3d baseUser;
  // The point prompt works in user coordinates while base and point are world coordinates, so the
  // base is converted on the way in and the answer on the way out.
  if (base) rx_wc2uc(VdGePoint3d(base->x, base->y, base->z), &baseUser, false);
  VdGePoint3d user;
  const int32_t status = vdedGetPoint(base ? &baseUser : nullptr, PromptText(prompt).c_str(), &user);
  if (status == kVdRtKword || status == kVdRtStr) return KeywordAnswer(keywords, index);
  if (status != kVdRtNorm) return 0;
  VdGePoint3d world;
  // A point that cannot be converted counts as no answer: the result is 0 and *point is untouched.
  if (!rx_uc2wc(user, &world, false)) return 0;
  if (point) *point = sPoint{world.x, world.y, world.z};
  return 1;
}

// ---- object picks ----------------------------------------------------------------------------------------------

namespace {

// What a pick loop makes of a picked entity.
enum class PickVerdict { kTaken, kWrongObject, kAskAgain };

// The common loop of the object picks: both texts get a leading line feed; picks until judge takes one
// (1) or the user cancels or gives an empty input (0). A wrong object prints the wrong-object text.
int32_t PickLoop(const char16_t *prompt, const char16_t *wrongObject, sPoint *picked,
                 const std::function<PickVerdict(const VdDbObjectId &, VdDbObject *)> &judge) {
  const std::u16string promptText = u"\n" + std::u16string(prompt ? prompt : u"");
  const std::u16string wrongText = u"\n" + std::u16string(wrongObject ? wrongObject : u"");
  for (;;) {
    VdDbObjectId id;
    VdGePoint3d point;
    const int32_t status = vdedEntSel(promptText.c_str(), &id, &point);
    if (status == kVdRtCan || status == kVdRtError || status == kVdRtNone) return 0;
    if (status < kVdRtCan || status != kVdRtNorm) continue;
    // Written for each pick before it is judged, so after a 0 result it may hold the point of a
    // refused pick. It is meaningful only with 1.
    if (picked) *picked = sPoint{point.x, point.y, point.z};
    VdDbObject *entity = nullptr;
    if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;
    const PickVerdict verdict = judge(id, entity);
    // The entity is closed on every verdict before the loop prompts again or returns, so judge
    // must not keep the pointer; it may keep the id or the engine record.
    entity->close();
    if (verdict == PickVerdict::kTaken) return 1;
    // A null wrongObject still prints a bare line feed here, unlike a message id of 0 in
    // UserSelectObject.
    if (verdict == PickVerdict::kWrongObject) vdCommandLineText(wrongText.c_str());
  }
}

}  // namespace

int32_t UserSelectMelbrinCadEntity(int32_t structID, const char16_t *prompt, const char16_t *wrongObject,
                                   void **object, sPoint *picked) {
  // The record is stored only when a pick is taken, so a cancelled pick leaves null.
  if (object) *object = nullptr;
  return PickLoop(prompt, wrongObject, picked, [&](const VdDbObjectId &, VdDbObject *entity) {
    if (!IsOfClass(entity, kProgramEntityClass, nullptr)) return PickVerdict::kWrongObject;
    MelbrinCadEntity *record = nullptr;
    EngineRecordOfEntity(entity, &record);
    // A program object of another kind asks again without a word.
    if (!record || (structID != 0 && StructIDOf(record) != structID)) return PickVerdict::kAskAgain;
    if (object) *object = record;
    return PickVerdict::kTaken;
  });
}

int32_t UserSelectNamedDxfEntity(DrawingSettings *, const char16_t *dxfName, CADObjectIdentifier *identifier,
                                 const char16_t *prompt, const char16_t *wrongObject) {
  if (!identifier) return 1;
  *identifier = CADObjectIdentifier{};
  return PickLoop(prompt, wrongObject, nullptr, [&](const VdDbObjectId &id, VdDbObject *entity) {
    // Without a dxfName nothing can match, so each pick is refused until the user cancels.
    if (!dxfName || !IsOfClass(entity, nullptr, dxfName)) return PickVerdict::kWrongObject;
    SetCADObjectIdfromObjectId(identifier, id);
    return PickVerdict::kTaken;
  });
}

// Returns 1 for an accepted pick or a known keyword and 0 for a cancel or an empty input. A
// *keywordIndex above 0 marks the keyword case. Old results are cleared before the first prompt,
// the follow list included, so the caller must not keep pointers to its former points.
int32_t UserSelectObject(int32_t profileMode, int32_t allowBlocks, const char16_t *keywords, int32_t promptID,
                         int32_t wrongObjectID, int32_t curvesID, const void *current, int32_t *keywordIndex,
                         LinkedList *followList, sPoint *picked, PathHeader **path, ParkingRowDetails **parkingRow,
                         CADObjectIdentifier *identifier, int32_t *alignment, char16_t *name) {
  if (identifier) *identifier = CADObjectIdentifier{};
  if (name) name[0] = 0;
  if (alignment) *alignment = 0;
  FreeFollowPoints(followList);
  if (path) *path = nullptr;
  if (parkingRow) *parkingRow = nullptr;
  if (keywordIndex) *keywordIndex = 0;
  const std::u16string prompt = MessageText(promptID);
  const std::u16string wrongObject = MessageText(wrongObjectID);
  const std::u16string curves = MessageText(curvesID);

  ReadRequest request;
  request.profileMode = profileMode;
  // The message id is also the switch: curves are refused exactly when there is a text to say so.
  request.refuseCurves = curvesID != 0;
  request.allowBlocks = allowBlocks != 0;
  request.path = path;
  request.parkingRow = parkingRow;
  request.name = name;
  for (;;) {
    if (HasKeywords(keywords)) vdedInitGet(0, keywords);
    VdDbObjectId id;
    VdGePoint3d point;
    const int32_t status = vdedEntSel(prompt.c_str(), &id, &point);
    if (status == kVdRtNone || status == kVdRtCan || status == kVdRtError) return 0;
    if (status == kVdRtKword || status == kVdRtStr) {
      // A word that is not in the list asks again instead of ending the pick.
      if (KeywordAnswer(keywords, keywordIndex) == 1) return 1;
      continue;
    }
    if (status != kVdRtNorm) continue;
    // The object being edited, alone under the pick point, is no answer.
    if (current) {
      MelbrinCadEntity *record = ProgramRecordOf(id);
      // With a second object under the point the pick goes on, and the edited object is then read
      // like any other.
      if (record && record == current && vdSelectAtPoint(point).size() < 2) {
        PrintMessage(wrongObject);
        continue;
      }
    }
    if (picked) *picked = sPoint{point.x, point.y, point.z};
    VdDbEntity *entity = nullptr;
    if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) return 1;
    if (identifier) SetCADObjectIdfromObjectId(identifier, id);
    const Refusal refusal = ReadEntity(entity, request, followList);
    entity->close();
    if (refusal == Refusal::kNone) return 1;
    // Whatever the reader filled in before refusing is taken back, so a later cancel does not hand
    // out the points, path, row or name of a refused pick.
    FreeFollowPoints(followList);
    if (path) *path = nullptr;
    if (parkingRow) *parkingRow = nullptr;
    if (name) name[0] = 0;
    if (refusal == Refusal::kCurves) PrintMessage(curves);
    else if (refusal == Refusal::kWrongObject) PrintMessage(wrongObject);
  }
}

int32_t _impUserSelectObjectToFollow(int32_t profileMode, int32_t allowBlocks, const char16_t *keywords,
                                     int32_t promptID, int32_t wrongObjectID, int32_t *keywordIndex,
                                     LinkedList *followList, sPoint *picked, PathHeader **path,
                                     CADObjectIdentifier *identifier, char16_t *name) {
  int32_t alignment = 0;
  // The 0 for the curves message lets curves through, and the null parking-row pointer makes rows
  // a wrong object. With no current object, the edited one is not singled out.
  return UserSelectObject(profileMode, allowBlocks, keywords, promptID, wrongObjectID, 0, nullptr, keywordIndex,
                          followList, picked, path, nullptr, identifier, &alignment, name);
}

int32_t ExtractSelectedObjectData(const CADObjectIdentifier *identifier, int32_t profileMode, int32_t refuseCurves,
                                  int32_t *curvesRefused, LinkedList *list, void *) {
  if (curvesRefused) *curvesRefused = 0;
  VdDbObjectId id;
  // Failures up to the read return -1 and leave the list alone. Points are appended without
  // clearing first, but a refusal empties the whole list, including points the caller already had
  // in it.
  if (!identifier || GetCADObjectId(identifier, &id) != 1) return -1;
  VdDbEntity *entity = nullptr;
  if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) return -1;
  // An erased object counts as gone even though it could be opened.
  if (entity->isErased()) {
    entity->close();
    return -1;
  }
  ReadRequest request;
  request.profileMode = profileMode;
  request.refuseCurves = refuseCurves != 0;
  request.extracting = true;
  const Refusal refusal = ReadEntity(entity, request, list);
  entity->close();
  if (refusal == Refusal::kNone) return 1;
  FreeFollowPoints(list);
  // Separates the two refusals, which both return -1: set to 1 for a curve that was not wanted, 0
  // for any other reason.
  if (refusal == Refusal::kCurves && curvesRefused) *curvesRefused = 1;
  return -1;
}

double CurveSamplingStep(double length) {
  // Stays 0 when there are no current settings, which the check below replaces by the length-based
  // step.
  double step = 0.0;
  if (DrawingSettings *settings = CurrentDrawingSettingsPtr()) {
    const double factor = settings->DrawingUnits ? settings->DrawingUnits->Factor : 0.0;
    // A sampling value of 50 with factor 1 and 1 unit per drawing unit gives step 5. Missing
    // drawing units leave the factor 0, and the division then gives a step that is infinite or not
    // a number; the check below catches both, so it must follow this line.
    step = settings->CurveSamplingValue / 10.0 / (factor * settings->UnitsPerDrawingUnit);
  }
  // A step that cannot advance along the curve would never end: ten thousand steps at most.
  if (!(step > 0.0) || !std::isfinite(step) || step < length / kMostSampledCurvePoints)
    step = length / kMostSampledCurvePoints;
  return step;
}

int32_t MovesPLineToFollowPts(sPLine *polyline, LinkedList *list) {
  if (!polyline || !list) return -1;
  for (sPLineVertex *v = polyline->GetFirstVertex(); v; v = v->Next)
    AddFollowPoint(list, v->Point.x, v->Point.y, v->Point.z, v->Bulge);
  // The vertices have been copied, so the source gives its own up and the polyline is left without
  // them. Callers must not use vertex pointers they took earlier.
  DropsPLineVertexList(polyline);
  return 1;
}

// ---- older vehicles --------------------------------------------------------------------------------------------

namespace {

// What an old vehicle block holds is not settled: the step reads nothing yet.
int32_t ReadOldVehicleBlocks(const VdDbObjectId &) { return 1; }

int32_t ReadOldVehicles(VdDbDatabase *database) {
  if (!database) return 1;
  ReadOldVehicleBlocks(database->modelSpaceId());
  ReadOldVehicleBlocks(database->paperSpaceId());
  return 1;
}

}  // namespace

int32_t _impFindOldOstraneVehicles() {
  VdDbDatabase *database = vdbWorkingDatabase();
  // Only a drawing carrying the marker layer of the older release holds such vehicles.
  if (!database) return 1;
  VdDbLayerTable *layers = nullptr;
  if (vdbOpenObject(layers, database->layerTableId(), VdOpenMode::kForRead) != Vd_eOk) return 1;
  const bool marked = layers->has(u"PELORIN_FROZEN");
  // The layer table is closed before the drawing is read; only the answer is carried on.
  layers->close();
  return marked ? ReadOldVehicles(database) : 1;
}

int32_t _impImportOldOstraneVehicle(void *, int32_t, const char16_t *drawingFile) {
  if (!drawingFile || !*drawingFile) return 1;
  // The file is read into a database of its own that lives until the return, so the working
  // drawing is not replaced and no pointer into this one may be kept.
  VdDbDatabase database;
  if (database.readDwgFile(drawingFile) != Vd_eOk) return 1;
  return ReadOldVehicles(&database);
}
