/*
** Corridor driving data (inc/CorridorData.h), the path-engine side: the code and option texts, the
** feature-line walk, the lane search (nearest base line, off-side and near-side lines, lane edges), the
** station lookups, and the vehicle line: lanes joined into composite edges (bridged by fillet lines,
** the path extenders), edges trimmed at the picks and handed to the sliced vehicle path.
**
** Surprising on purpose:
**   - Nearest-line searches keep the first of equally near lines: a later one wins only when strictly
**     nearer.
**   - The text writers start at the buffer's beginning and cut at its size, never between the halves of
**     a surrogate pair; numbers are written and read with "." whatever the locale.
**   - The envelope works on copies of the lanes' edges: a lane keeps the edges its search made.
**   - Built-in lengths are database units x the distance factor of the request's host data (0 counts as
**     1.0); without host data the end nudge is 0.1 and the tidy distance 0.
*/
#include "inc/CorridorData.h"

#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_HostInterface.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SlicedPath.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"
#include "inc/VehiclePathData.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// Scaled by Factor before use, so with a distance factor of 0.001 the nudge is 100 drawing units.
// CreateVehiclePath applies it at most once per call.
constexpr double kEndNudge = 100000.0;      // database units: an end point moved across its feature line
constexpr double kTidyDistance = 250000.0;  // database units: composite edges tidied
constexpr double kNudgeWithoutHost = 0.1;
// TrimPathEnds does nothing unless this bit is set; CreateVehiclePath passes 3, which contains it.
constexpr uint32_t kTrimEndsFlag = 2;

// What FootOn finds: the nearest point, its distance, the vertex starting the segment it lies on
// and its distance along the line from the start. The fields mean something only after FootOn has
// returned true. Along is a length, so the trims add a signed offset to it and look the sum up
// with PointAlong.
struct Foot {
  sPoint Point{};
  double Distance = 0.0;
  sPLineVertex *Vertex = nullptr;
  double Along = 0.0;
};

// The nearest point of line to point; false for an empty line.
bool FootOn(const sPLine *line, const sPoint *point, Foot *foot) {
  if (!line || !point || !line->GetFirstVertex()) return false;
  return MinDistanceTosPLine(line, point, &foot->Point, &foot->Distance, &foot->Vertex, &foot->Along, nullptr) == 1;
}
// Takes list records directly; a null entity counts as an empty line and gives false.
bool FootOn(const DwgEntityPLine *line, const sPoint *point, Foot *foot) {
  return line && FootOn(&line->PLine, point, foot);
}

double Factor(const VehiclePathData *record) {
  if (!record || !record->HostData) return 1.0;
  const double f = record->HostData->DBUnitToDwgDistanceFactor;
  // A zero factor would shrink the nudge and the tidy distance to nothing, so it counts as
  // unscaled.
  return f == 0.0 ? 1.0 : f;
}

void Report(const std::u16string &text) { DisplayCADText(text.c_str()); }

void Draw(const sPLine *line, int32_t colour) {
  if (line && line->GetFirstVertex()) DebugExplodesPLineIntoDrawing(line, colour, nullptr);
}

// Writes text into buffer (size units), cut without splitting a surrogate pair, terminated.
char16_t *WriteCut(char16_t *buffer, int32_t size, const std::u16string &text) {
  // Without room for even the terminator nothing is written and the buffer comes back as it was.
  if (!buffer || size <= 0) return buffer;
  // One unit is kept back for the terminator, so a size of 1 yields an empty string.
  const size_t n = WStrCutLength(text.c_str(), text.size(), size_t(size - 1));
  std::copy(text.begin(), text.begin() + std::ptrdiff_t(n), buffer);
  buffer[n] = 0;
  return buffer;
}

// The ASCII run of text from start that can form a number.
std::string NumberText(const std::u16string &text, size_t start) {
  std::string out;
  // The range test comes before the narrowing to char: U+0131 cut to eight bits would be 0x31 and
  // pass for the digit 1. The run ends at the first foreign character, so "3.5,_RW_=7" gives
  // "3.5".
  for (size_t i = start; i < text.size() && text[i] < 128; ++i) {
    const char c = char(text[i]);
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) break;
    out.push_back(c);
  }
  // std::from_chars accepts a leading minus but no leading plus, so "+3.5" would otherwise fail to
  // parse.
  if (!out.empty() && out[0] == '+') out.erase(0, 1);
  return out;
}

// The vertex of line nearest to point (a later one only when strictly nearer).
const sPLineVertex *NearestVertex(const sPLine *line, const sPoint *point) {
  // Only vertices are compared, not the segments between them, and squared distances are enough
  // for the ordering. An empty line gives null; line itself must not be null.
  const sPLineVertex *best = nullptr;
  double d = 0.0;
  for (const sPLineVertex *v = line->GetFirstVertex(); v; v = v->Next) {
    const double dv = Distance2DSQRD(&v->Point, point);
    if (!best || dv < d) {
      best = v;
      d = dv;
    }
  }
  return best;
}

// The point at distance along line from the start and the vertex that starts its segment.
bool PointAlong(sPLine *line, double distance, sPoint *point, sPLineVertex **vertex, double *segmentDistance) {
  // A single vertex has no segment to measure along. The three output pointers are needed on every
  // call.
  if (!line || line->Vertexes() < 2) return false;
  *vertex = nullptr;
  if (GetPointAlongOnsPLine(line, line->GetFirstVertex(), 0.0, 0, 0, distance, vertex, segmentDistance, point, nullptr) !=
      1)
    return false;
  // Success without a vertex counts as failure, because TrimsPLineAtPoint dereferences the vertex
  // straight away.
  return *vertex != nullptr;
}

// The bulge of the part of vertex's arc segment of fraction q (0..1) of its length.
double PartBulge(double bulge, double q) { return bulge == 0.0 ? 0.0 : std::tan(std::atan(bulge) * q); }

}  // namespace

// ---- cMelbrinPath --------------------------------------------------------------------------------------

void cMelbrinPath::Assign(const sPLine *source) {
  // Assigning the line to itself must stop here, or ClearPath would empty the source before it is
  // copied. A null source leaves the path empty.
  if (source == &Path.PLine) return;
  ClearPath();
  if (source) AppendsPLine(&Path.PLine, source, 0);
}

void cMelbrinPath::Add(const sPoint *point) {
  if (point) Path.PLine.Add(point, 0.0, 0, 0, nullptr);
}

void cMelbrinPath::Add(const sPLine *source) {
  // The path's own line is refused as a source, since it would be read and lengthened at the same
  // time.
  if (source && source != &Path.PLine) AppendsPLine(&Path.PLine, source, 0);
}

void cMelbrinPath::Reverse() { ReversesPLine(&Path.PLine); }

// Tells whether the line, where it passes a, runs towards the given side of the directed line a to
// b. CreatePathLines asks this with the off-side and near-side points to decide whether a lane's
// edges must be turned round.
bool cMelbrinPath::CheckDirection(const sPoint *a, const sPoint *b, int32_t side) const {
  // The empty test must precede the search, since NearestVertex gives null for an empty line and v
  // is dereferenced next.
  if (!a || !b || IsEmpty()) return false;
  const sPLineVertex *v = NearestVertex(&Path.PLine, a);
  if (v->Next) return SideOfLine(a, b, &v->Next->Point) == side;
  // At the last vertex there is nothing ahead to test, so the vertex two back, or else the one
  // before, is tested and the answer inverted: a line that comes from one side runs towards the
  // other.
  const sPLineVertex *u = v->Prev && v->Prev->Prev ? v->Prev->Prev : v->Prev;
  // A single vertex has no direction, so no side can be confirmed.
  if (!u) return false;
  return SideOfLine(a, b, &u->Point) != side;
}

void cMelbrinPath::Tidy(double tolerance) {
  // Zero, negative and not-a-number tolerances all leave the line alone; BuildCompositeEnvelope
  // passes 0 when there is no host data.
  if (!(tolerance > 0.0)) return;
  // Each vertex is measured against the last one kept, not against its neighbour, so a run of
  // short steps cannot vanish whole. With tolerance 10 and x at 0, 4, 8 and 12, the vertices at 4
  // and 8 go and 12 stays. The first vertex is never dropped, but the last one can be.
  sPLineVertex *kept = Path.PLine.GetFirstVertex();
  if (!kept) return;
  for (sPLineVertex *v = kept->Next; v;) {
    // The successor is read first, because v may be gone after the drop.
    sPLineVertex *next = v->Next;
    // The measure is the sum of the x and y differences, not the straight distance: a step of (6,
    // 6) counts as 12 although it is about 8.5 long.
    if (std::fabs(v->Point.x - kept->Point.x) + std::fabs(v->Point.y - kept->Point.y) < tolerance) DropsPLineVertex(v);
    else kept = v;
    v = next;
  }
}

// ---- cFeatureLineArray ---------------------------------------------------------------------------------

int32_t cFeatureLineArray::BuildArray(const cBaseLine *baseLine, int32_t code, const sPoint *point, int32_t side,
                                      double minimumGap, int32_t order) {
  // A code in range selects that list alone: 3 gives 0x8. Its negative selects all but that one:
  // -3 gives 0x3F7. Code 0 cannot be excluded this way, as it has no negative. A value at or below
  // minus the count selects all, one at or above the count none.
  uint32_t mask = 0;
  if (code >= kFeatureLineCodeCount) mask = 0;
  else if (code >= 0) mask = 1u << code;
  else if (code > -kFeatureLineCodeCount) mask = 0x3FFu & ~(1u << -code);
  else mask = 0x3FFu;
  return BuildArrayOfCodes(baseLine, mask, point, side, minimumGap, order);
}

int32_t cFeatureLineArray::BuildArrayOfCodes(const cBaseLine *baseLine, uint32_t mask, const sPoint *point,
                                             int32_t side, double minimumGap, int32_t order) {
  // Cleared before the argument checks, so a call with a null argument leaves an empty array and
  // not the previous search's entries.
  Count = 0;
  HasEntries = false;
  if (!baseLine || !point) return 0;
  for (int32_t c = 0; c < kFeatureLineCodeCount; ++c) {
    if (!(mask & (1u << c))) continue;
    // The capacity limits collection, which runs by code and then list order, before any sorting.
    // Once the array is full, further lines are not measured, however near they are.
    for (void *r = baseLine->FeatureLines[c].Head; r && Count < kCapacity; r = RecordHeader(r)->Next) {
      auto *line = static_cast<DwgEntityPLine *>(r);
      Foot foot;
      if (!FootOn(line, point, &foot)) continue;
      // With a side given, a line is kept only if the point does not lie on that side of it. The
      // lane search passes the off-side point and the drive's Side, which keeps lines further
      // across the road: seen from them the off-side point is on the opposite side. Side 0 keeps
      // both.
      if (side != 0) {
        // The side is judged against the segment the foot lies on; a foot on the last vertex has
        // none, so the line is skipped.
        if (!foot.Vertex || !foot.Vertex->Next) continue;
        if (SideOfLine(&foot.Vertex->Point, &foot.Vertex->Next->Point, point) == side) continue;
      }
      Entries[Count++] = Entry{c, line, foot.Point, foot.Distance};
    }
  }
  // Order 2 sorts farthest first, any other value nearest first. The sort is stable, so lines at
  // equal distance stay in code order and then list order.
  std::stable_sort(Entries, Entries + Count, [order](const Entry &a, const Entry &b) {
    return order == 2 ? a.Distance > b.Distance : a.Distance < b.Distance;
  });
  // Thins out lines that lie too close together. With gap 1 and distances 0.4, 3.0, 3.5 and 7.0,
  // first 0.4 goes (0.4 from 0), then 3.5 (0.5 from 3.0), leaving 3.0 and 7.0. The differences are
  // gaps only when the entries are sorted nearest first, as in the lane searches, which pass order
  // 1.
  if (minimumGap > 0.0) {
    // After a removal the check starts afresh; the first entry is compared with 0.
    for (int32_t i = 0; i < Count;) {
      const double previous = i == 0 ? 0.0 : Entries[i - 1].Distance;
      if (Entries[i].Distance - previous < minimumGap) {
        std::copy(Entries + i + 1, Entries + Count, Entries + i);
        --Count;
        i = 0;
      } else {
        ++i;
      }
    }
  }
  HasEntries = Count > 0;
  return Count;
}

// Any output may be null. An index out of range writes nothing, so callers preset their variables,
// as the separator helper in CreatePathLines does.
bool cFeatureLineArray::GetData(int32_t i, int32_t *code, DwgEntityPLine **line, sPoint *nearest, double *distance) const {
  if (i < 0 || i >= Count) return false;
  if (code) *code = Entries[i].Code;
  if (line) *line = Entries[i].Line;
  if (nearest) *nearest = Entries[i].Nearest;
  if (distance) *distance = Entries[i].Distance;
  return true;
}

// Here k numbers the spaces between lines, so Count itself is allowed. Space 0 has no line before
// it and space Count none after it; those come back null while the call still succeeds.
bool cFeatureLineArray::GetLine(int32_t k, DwgEntityPLine **before, DwgEntityPLine **at) const {
  if (k < 0 || k > Count) return false;
  if (before) *before = k > 0 ? Entries[k - 1].Line : nullptr;
  if (at) *at = k < Count ? Entries[k].Line : nullptr;
  return true;
}

double cFeatureLineArray::GetMidLineDistance(int32_t i) const { return Distance(i) + (Distance(i + 1) - Distance(i)) * 0.5; }

int32_t cFeatureLineArray::GetLineNumber(double distance) const {
  int32_t n = 0;
  while (n < Count && Entries[n].Distance <= distance) ++n;
  return 1 + n;
}

double cFeatureLineArray::SummateWidths() const {
  double sum = 0.0, widest = 0.0;
  for (int32_t i = 0; i < Count; ++i) {
    const double w = Entries[i].Distance - (i ? Entries[i - 1].Distance : 0.0);
    sum += w;
    widest = std::max(widest, w);
  }
  return sum + widest;
}

// ---- Texts ---------------------------------------------------------------------------------------------

bool cCorridorData::SetFeatureLineCodes(const char16_t *text) {
  // Null counts as an empty text, which clears every code that has a key.
  const std::u16string copy = text ? text : u"";
  for (int32_t i = 0; i < kFeatureLineCodeCount; ++i) {
    const std::u16string key = FeatureLineCodeKey[i];
    // An empty key would be found at position 0 of any text, so such a code is passed over and
    // keeps its setting.
    if (key.empty()) continue;
    const size_t at = copy.find(key);
    if (at == std::u16string::npos) {
      // A key absent from the text clears its code. SetOptionValues differs: there a missing key
      // leaves the old value.
      ClearFeatureLineCode(i);
      continue;
    }
    const size_t start = at + key.size();
    // The value runs to the next comma or the end of the text, so a code's text cannot itself
    // contain a comma.
    const size_t end = copy.find(u',', start);
    SetFeatureLineCode(i, copy.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start).c_str(),
                       CodeValues[i]);
  }
  // Every caller only needs the parse done: success is reported as such.
  return true;
}

char16_t *cCorridorData::GetFeatureLineCodes(char16_t *buffer, int32_t size) const {
  std::u16string text;
  // Written from the highest code down and separated by commas. Codes without a key or without a
  // text are left out, and reading the result back clears those that have a key.
  for (int32_t i = kFeatureLineCodeCount - 1; i >= 0; --i) {
    const char16_t *key = FeatureLineCodeKey[i];
    const char16_t *code = sCharPtr(Codes[i]);
    if (!key[0] || !code[0]) continue;
    if (!text.empty()) text += u',';
    text += key;
    text += code;
  }
  return WriteCut(buffer, size, text);
}

bool cCorridorData::SetOptionValues(const char16_t *text) {
  // Each key is looked up on its own, so the order in the text does not matter. A key that is
  // missing, or not followed by a readable number, leaves its member unchanged; a null text
  // changes nothing.
  const std::u16string copy = text ? text : u"";
  struct Key {
    const char16_t *key;
    double *value;
  };
  for (const Key &k : {Key{u"_LW_=", &LaneWidthValue}, Key{u"_RW_=", &RoadWidthValue},
                       Key{u"_VW_=", &VehicleWidthValue}, Key{u"_VL_=", &VehicleLengthValue}}) {
    const size_t at = copy.find(k.key);
    if (at == std::u16string::npos) continue;
    const std::string number = NumberText(copy, at + WStrLen(k.key));
    double value = 0.0;
    // from_chars ignores the locale and stops at the first character that does not fit, so "3.5-2"
    // still sets 3.5.
    const auto r = std::from_chars(number.data(), number.data() + number.size(), value);
    if (r.ec == std::errc()) *k.value = value;
  }
  const size_t at = copy.find(u"_OPT_=");
  if (at != std::u16string::npos) {
    // The 6 is the length of the key just found and must change with it.
    const std::string number = NumberText(copy, at + 6);
    // Read in 64 bits so that both spellings of the flags work: GetOptionValues writes them
    // signed, and -2147483648 and 2147483648 both end as 0x80000000 in the conversion to uint32_t.
    int64_t value = 0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), value);
    if (r.ec == std::errc()) Options = uint32_t(value);
  }
  return true;
}

char16_t *cCorridorData::GetOptionValues(char16_t *buffer, int32_t size) const {
  // The text starts with a comma, and %f gives six decimals, so finer digits do not survive a
  // write and read.
  std::u16string text = WFormatString(u",%ls%f,%ls%f,%ls%f,%ls%f", u"_LW_=", LaneWidthValue, u"_RW_=", RoadWidthValue,
                                      u"_VW_=", VehicleWidthValue, u"_VL_=", VehicleLengthValue);
  // Zero options are left out of the text, and SetOptionValues then keeps whatever Options the
  // reading object already has.
  if (Options != 0) text += WFormatString(u",%ls%d", u"_OPT_=", int32_t(Options));
  return WriteCut(buffer, size, text);
}

// ---- Walks and searches --------------------------------------------------------------------------------

namespace {

// The search includes the alignment passed in, and alignments without base lines are skipped. When
// none is left, both the result and the owner are null, which is how GetFeaturePLine learns that
// its walk is over.
cBaseLine *FirstBaseLine(cCorridorAlignment *alignment, cCorridorAlignment **owner) {
  for (cCorridorAlignment *a = alignment; a; a = static_cast<cCorridorAlignment *>(a->Header.Next))
    if (a->BaseLines.Head) {
      *owner = a;
      return static_cast<cBaseLine *>(a->BaseLines.Head);
    }
  *owner = nullptr;
  return nullptr;
}

// The whole lanes in a width ratio, kept within int32_t with one to spare: the option texts may give a
// lane width so small (_LW_=1e-9) that the ratio is beyond every lane count.
int32_t WholeLanes(double ratio) {
  // The spare one is for CreatePathLines, which adds 1 to the result to turn whole lanes crossed
  // into a lane number.
  constexpr double kMost = double(INT32_MAX - 1);
  // Written as a negated comparison so that a not-a-number ratio gives 0 as well. Otherwise the
  // ratio is cut down, never rounded: 2.9 gives 2.
  if (!(ratio > 0.0)) return 0;
  return ratio < kMost ? int32_t(ratio) : int32_t(kMost);
}

template <typename F>
void ForEachBaseLine(const LinkedList &alignments, F f) {
  // The next record is read after the callback returns, so the callback must not remove the base
  // line it is given. It cannot end the walk early either; searches keep their best so far and
  // simply return.
  for (void *a = alignments.Head; a; a = RecordHeader(a)->Next) {
    auto *alignment = static_cast<cCorridorAlignment *>(a);
    for (void *b = alignment->BaseLines.Head; b; b = RecordHeader(b)->Next) f(alignment, static_cast<cBaseLine *>(b));
  }
}

}  // namespace

// One step of a walk whose position lives in the object's Walk members, so an object can run only
// one walk at a time. Call with cont false to start and take the first line, then with cont true
// until null. A negative code walks every code. The order is base line, then code, then list, and
// the lists must not change in between.
DwgEntityPLine *cCorridorData::GetFeaturePLine(bool cont, int32_t code) {
  if (!cont) {
    if (code >= kFeatureLineCodeCount) {
      WalkCode = -1;
      return nullptr;
    }
    WalkEveryCode = code < 0;
    WalkCode = code < 0 ? 0 : code;
    WalkBaseLine = FirstBaseLine(static_cast<cCorridorAlignment *>(Alignments.Head), &WalkAlignment);
    WalkLine = nullptr;
  } else if (WalkCode < 0) {
    // A finished walk, or one started with a code out of range, keeps answering null until a new
    // one starts.
    return nullptr;
  }
  while (WalkBaseLine) {
    // Without a current line the walk stands before a list and takes its head; otherwise it takes
    // the line's successor. That is why WalkLine is cleared whenever a list is used up.
    void *next = WalkLine ? WalkLine->Entity.Header.Next : WalkBaseLine->FeatureLines[WalkCode].Head;
    if (next) return WalkLine = static_cast<DwgEntityPLine *>(next);
    WalkLine = nullptr;
    if (WalkEveryCode && WalkCode < kFeatureLineCodeCount - 1) {
      ++WalkCode;
      continue;
    }
    // The next base line starts again at code 0; a walk of a single code keeps its code
    // throughout.
    if (WalkEveryCode) WalkCode = 0;
    if (WalkBaseLine->Header.Next) {
      WalkBaseLine = static_cast<cBaseLine *>(WalkBaseLine->Header.Next);
    } else {
      WalkBaseLine = FirstBaseLine(static_cast<cCorridorAlignment *>(WalkAlignment->Header.Next), &WalkAlignment);
    }
  }
  WalkCode = -1;
  return nullptr;
}

// Whether a base line may serve a search for the code. Searches for any base line, codes out of
// range and base lines with a negative type pass unfiltered. Centre line and off-side kerb need
// type 1, near-side kerb and road edge type 3; a typed base line fails for every other code.
bool cCorridorData::CheckAlignmentType(const cBaseLine *baseLine, int32_t code) {
  if (!baseLine || code == kCodeAnyBaseLine || code < 0 || code >= kFeatureLineCodeCount || baseLine->BaseLineType < 0)
    return true;
  if (code == kCodeCentreLine || code == kCodeOffsideKerb) return baseLine->BaseLineType == 1;
  if (code == kCodeNearsideKerb || code == kCodeRoadEdge) return baseLine->BaseLineType == 3;
  return false;
}

cBaseLine *cCorridorData::FindNearestBaseline(const sPoint *point, int32_t code, sPoint *nearest, DwgEntityPLine **line) {
  if (!point || code >= kFeatureLineCodeCount) return nullptr;
  // A negative code searches from code 0 upwards, and CheckAlignmentType lets every base line
  // through for it.
  const int32_t from = std::max(code, 0);
  cBaseLine *best = nullptr;
  int32_t bestCode = -1;
  DwgEntityPLine *bestLine = nullptr;
  double bestDistance = 0.0;
  ForEachBaseLine(Alignments, [&](cCorridorAlignment *alignment, cBaseLine *b) {
    if (!alignment->AlignmentPLine || !CheckAlignmentType(b, code)) return;
    // Each base line competes with one list only: its first non-empty one at or above the code
    // asked for. If the lists for codes 2 and 3 are empty, a search for code 2 uses list 4. A base
    // line with nothing from there on is out.
    int32_t c = from;
    while (c < kFeatureLineCodeCount && !b->FeatureLines[c].Head) ++c;
    if (c == kFeatureLineCodeCount) return;
    for (void *r = b->FeatureLines[c].Head; r; r = RecordHeader(r)->Next) {
      Foot foot;
      if (!FootOn(static_cast<DwgEntityPLine *>(r), point, &foot)) continue;
      if (best && !(foot.Distance < bestDistance)) continue;
      best = b;
      bestCode = c;
      bestLine = static_cast<DwgEntityPLine *>(r);
      bestDistance = foot.Distance;
    }
  });
  if (!best) return nullptr;
  const LinkedList &list = best->FeatureLines[bestCode];
  // The base line is settled by nearness to the point, but when its list holds several lines, the
  // one nearest to the start of the alignment is chosen instead. The line returned can therefore
  // be a different one from that which won above.
  if (list.Head != list.Tail && best->AlignmentPLine && best->AlignmentPLine->PLine.GetFirstVertex()) {
    const sPoint r = best->AlignmentPLine->PLine.GetFirstVertex()->Point;
    double d = 0.0;
    bestLine = nullptr;
    for (void *rec = list.Head; rec; rec = RecordHeader(rec)->Next) {
      Foot foot;
      if (!FootOn(static_cast<DwgEntityPLine *>(rec), &r, &foot)) continue;
      if (bestLine && !(foot.Distance < d)) continue;
      bestLine = static_cast<DwgEntityPLine *>(rec);
      d = foot.Distance;
    }
  }
  // The foot is measured again because the chosen line may have changed. The outputs are written
  // only once this succeeds.
  Foot foot;
  if (!FootOn(bestLine, point, &foot)) return nullptr;
  if (nearest) *nearest = foot.Point;
  if (line) *line = bestLine;
  return best;
}

cBaseLine *cCorridorData::FindNearestFilletBaseline(const sPoint *point, int32_t code, sPoint *nearest,
                                                    DwgEntityPLine **line, int32_t *lineCode, const cBaseLine *excluded) {
  if (nearest) *nearest = sPoint{};
  if (!point || code >= kFeatureLineCodeCount) return nullptr;
  cBaseLine *best = nullptr;
  double bestDistance = 0.0;
  ForEachBaseLine(Alignments, [&](cCorridorAlignment *alignment, cBaseLine *b) {
    // The callers exclude the base line of the lane they extend, since its own lines end at the
    // same place and would win. The code only filters base lines here; lines of every code are
    // compared.
    if (b == excluded || !alignment->AlignmentPLine || !CheckAlignmentType(b, code)) return;
    for (int32_t c = 0; c < kFeatureLineCodeCount; ++c)
      for (void *r = b->FeatureLines[c].Head; r; r = RecordHeader(r)->Next) {
        const sPLine &pl = static_cast<DwgEntityPLine *>(r)->PLine;
        if (!pl.GetFirstVertex()) continue;
        // Distance is taken to the nearer of the line's two ends, not to its body, because an
        // extender must join end to end. Which end was nearer is not reported; FindPathExtenders
        // works it out again.
        const double d = std::min(Distance2D(point, &pl.GetFirstVertex()->Point), Distance2D(point, &pl.GetLastVertex()->Point));
        if (best && !(d < bestDistance)) continue;
        best = b;
        bestDistance = d;
        if (line) *line = static_cast<DwgEntityPLine *>(r);
        if (lineCode) *lineCode = c;
      }
  });
  return best;
}

DwgEntityPLine *cCorridorData::FindOffsideLine(cBaseLine *baseLine, const sPoint *point, sPoint *offsidePoint,
                                               cDrivePathData *drive) {
  if (!baseLine || !point || !drive) return nullptr;
  const sPLineVertex *first = baseLine->AlignmentPLine ? baseLine->AlignmentPLine->PLine.GetFirstVertex() : nullptr;
  // The second measuring point is the start of the alignment, or the picked point itself when
  // there is no usable alignment line.
  const sPoint r = first ? first->Point : *point;
  DwgEntityPLine *candidate = nullptr;
  int32_t code = kCodeOffsideKerb;
  // The kerb lines are tried first; the centre lines serve only when no kerb line can be measured.
  for (int32_t c : {kCodeOffsideKerb, kCodeCentreLine}) {
    double nearestR = 0.0, candidateDistance = 0.0;
    bool anyEarlier = false;
    for (void *rec = baseLine->FeatureLines[c].Head; rec; rec = RecordHeader(rec)->Next) {
      auto *line = static_cast<DwgEntityPLine *>(rec);
      Foot atPoint, atR;
      if (!FootOn(line, point, &atPoint) || !FootOn(line, &r, &atR)) continue;
      // The first measurable line becomes the candidate. A later one replaces it only if it is
      // nearer to the alignment's start than all lines before it, rejected ones included, and also
      // nearer to the point than the candidate.
      if (!candidate) {
        candidate = line;
        candidateDistance = atPoint.Distance;
      } else if (atR.Distance < nearestR && atPoint.Distance < candidateDistance) {
        candidate = line;
        candidateDistance = atPoint.Distance;
      }
      nearestR = anyEarlier ? std::min(nearestR, atR.Distance) : atR.Distance;
      anyEarlier = true;
    }
    if (candidate) {
      code = c;
      break;
    }
  }
  if (!candidate) return nullptr;
  Foot foot;
  FootOn(candidate, point, &foot);
  if (offsidePoint) *offsidePoint = foot.Point;
  // The code and line are stored together because later steps fetch the off-side line from the
  // drive by OffsideCode.
  drive->OffsideCode = code;
  drive->FeatureLine(code, candidate);
  drive->Side = 1;
  const sPLineVertex *v = NearestVertex(&candidate->PLine, point);
  // The last vertex starts no segment, so the one before it is used. A line of one vertex has no
  // side at all, and Side stays 1.
  if (v && !v->Next) v = v->Prev;
  if (v && v->Next) drive->Side = SideOfLine(&v->Point, &v->Next->Point, point);
  return candidate;
}

DwgEntityPLine *cCorridorData::FindNearsideLine(cBaseLine *baseLine, const sPoint *point, sPoint *offsidePoint,
                                                DwgEntityPLine *offsideLine, sPoint *nearsidePoint,
                                                cDrivePathData *drive, VehiclePathData *vehiclePath) {
  if (!baseLine || !point || !offsidePoint || !drive) return nullptr;
  // The dimensions of a loaded vehicle replace those set by the option text. The width matters
  // just below, where half of it is the minimum gap between separators.
  if (vehiclePath && vehiclePath->Path && vehiclePath->Path->SpineVehicle) {
    VehicleWidth(vehiclePath->Path->SpineVehicle->OverallWidth);
    VehicleLength(vehiclePath->Path->SpineVehicle->OverallLength);
  }
  // A known road width is raised to at least one lane. Zero stays zero, as it means the width is
  // not known.
  if (RoadWidthValue > 0.0 && RoadWidthValue < LaneWidthValue) RoadWidthValue = LaneWidthValue;
  drive->LaneWidth = LaneWidthValue;
  double roadWidth = RoadWidthValue;
  int32_t laneCount = 0;
  DwgEntityPLine *nearside = nullptr;
  cFeatureLineArray edges, separators;
  // Sorted nearest first, so the last entry is the farthest near-side kerb or road edge, and the
  // road is taken to reach that far.
  edges.BuildArrayOfCodes(baseLine, (1u << kCodeNearsideKerb) | (1u << kCodeRoadEdge), offsidePoint, drive->Side, 0.0, 1);
  if (edges.Count > 0) {
    const cFeatureLineArray::Entry &far = edges.Entries[edges.Count - 1];
    nearside = far.Line;
    drive->NearsideCode = far.Code;
    if (nearsidePoint) *nearsidePoint = far.Nearest;
    roadWidth = Distance2D(offsidePoint, &far.Nearest);
    Foot back;
    // The off-side point moves to the foot of the far edge's point, so that the two points face
    // each other across the road. The width becomes the smaller of both measurements; on a
    // slanting pick the first one comes out too large.
    if (offsideLine && FootOn(offsideLine, &far.Nearest, &back)) {
      *offsidePoint = back.Point;
      roadWidth = std::min(roadWidth, back.Distance);
    }
    // The measured width is written back to the object, so later searches and the extender
    // tolerance start from it.
    RoadWidthValue = roadWidth;
    separators.BuildArray(baseLine, kCodeLaneSeparator, offsidePoint, drive->Side, VehicleWidthValue / 2.0, 1);
    // Separators decide the lane count when there are any: two make three lanes. Otherwise the
    // width is divided with one per cent of slack, so a road just short of whole lanes is not
    // robbed of one: 10.9 / 3.65 is 2.99, but 10.9 x 1.01 / 3.65 is 3.02 and gives 3.
    if (separators.Count > 0) laneCount = separators.Count + 1;
    else if (LaneWidthValue > 0.0) laneCount = WholeLanes(roadWidth * 1.01 / LaneWidthValue);
    else laneCount = 1;
  } else {
    if (Options & kCorridorReportLaneSearch) Report(u"FindNearsideLine: Failed to find ETW");
    separators.BuildArray(baseLine, kCodeLaneSeparator, offsidePoint, drive->Side, VehicleWidthValue / 2.0, 1);
    if (separators.Count > 0) {
      laneCount = separators.Count + 1;
      // A width given by the options is preferred to the estimate from the separators.
      if (!(roadWidth > 0.0)) roadWidth = separators.SummateWidths();
    } else if (LaneWidthValue > 0.0) {
      if (roadWidth > 0.0) {
        laneCount = WholeLanes(roadWidth / LaneWidthValue);
      } else {
        // With nothing but a lane width to go by, four lanes are assumed: 3.65 gives a road of
        // 14.6.
        laneCount = 4;
        roadWidth = 4.0 * LaneWidthValue;
      }
    }
    DwgEntityPLine *off = drive->FeatureLine(drive->OffsideCode);
    // With no near-side line in the data, one is made by moving the off-side line across by the
    // road width, Side giving the direction. This needs the line that FindOffsideLine stored in
    // the drive.
    if (roadWidth > 0.0 && off) {
      nearside = drive->TempPath(kCodeNearsideKerb, nullptr);
      OffsetsPLine(&nearside->PLine, &off->PLine, drive->Side * roadWidth);
      Foot foot;
      if (FootOn(nearside, point, &foot)) {
        if (nearsidePoint) *nearsidePoint = foot.Point;
      } else {
        // An offset that leaves no measurable line makes the whole search fail with null.
        nearside = nullptr;
      }
      drive->NearsideCode = kCodeNearsideKerb;
    }
  }
  // The count can still be 0 here, when there are neither separators nor a lane width;
  // CreatePathLines then settles on one lane.
  drive->LaneCount = laneCount;
  drive->RoadWidth = roadWidth;
  return nearside;
}

int32_t cCorridorData::CreatePathLines(cBaseLine *baseLine, const sPoint *point, const sPoint *offsidePoint,
                                       const sPoint *nearsidePoint, cDrivePathData *drive, bool report) {
  if (!drive || !point || !offsidePoint || !nearsidePoint) return 0;
  // Both outer edges must already be stored in the drive under its two codes, which is why the
  // callers set them just before this call. They are replaced below by the edges of the chosen
  // lane.
  DwgEntityPLine *offside = drive->FeatureLine(drive->OffsideCode);
  DwgEntityPLine *nearside = drive->FeatureLine(drive->NearsideCode);
  if (!offside || !nearside) return 0;
  cFeatureLineArray separators;
  // Collected again from the off-side point as it stands now, since FindNearsideLine may have
  // moved it.
  separators.BuildArray(baseLine, kCodeLaneSeparator, offsidePoint, drive->Side, VehicleWidthValue / 2.0, 1);
  const double lane = LaneWidthValue, road = drive->RoadWidth;
  int32_t count = separators.Count > 0 ? separators.Count + 1
                  : drive->LaneCount > 0 ? drive->LaneCount
                  : lane > 0.0 ? WholeLanes(road / lane)
                               : 1;
  count = std::max(count, 1);
  const double d = Distance2D(offsidePoint, point);
  // A point beyond the road's width falls in the last lane. Without separators the whole lanes
  // crossed are counted: at 8.0 with lanes of 3.65, 8.0 / 3.65 is 2.19, so two are crossed and the
  // lane is 3.
  int32_t k = d > road ? count : separators.Count > 0 ? separators.GetLineNumber(d) : lane > 0.0 ? WholeLanes(d / lane) + 1 : 1;
  k = std::clamp(k, 1, count);

  // Lane k lies between separators k - 2 and k - 1, counted from 0. With three lanes, lane 1 runs
  // from the off-side line to separator 0, lane 2 between separators 0 and 1, and lane 3 from
  // separator 1 to the near-side line.
  DwgEntityPLine *offEdge = offside, *nearEdge = nearside;
  if (count > 1) {
    auto separator = [&](int32_t i) -> DwgEntityPLine * {
      DwgEntityPLine *line = nullptr;
      separators.GetData(i, nullptr, &line, nullptr, nullptr);
      return line && line->PLine.GetFirstVertex() ? line : nullptr;
    };
    // A missing separator is the off-side line moved across by whole lanes.
    auto offset = [&](int32_t code, int32_t lanes, DwgEntityPLine *fallback) -> DwgEntityPLine * {
      if (!(lane > 0.0)) return fallback;
      DwgEntityPLine *made = drive->TempPath(code, nullptr);
      // The off-side edge of lane k is k - 1 lanes across and its near-side edge k, so lane 3 at
      // width 3.65 is bounded at 7.3 and 10.95.
      OffsetsPLine(&made->PLine, &offside->PLine, drive->Side * lanes * lane);
      return made;
    };
    if (k > 1) offEdge = separator(k - 2) ? separator(k - 2) : offset(drive->OffsideCode, k - 1, offside);
    if (k < count) nearEdge = separator(k - 1) ? separator(k - 1) : offset(drive->NearsideCode, k, nearside);
  }
  if (report && (Options & kCorridorReportLaneSearch))
    Report(WFormatString(u"CreatePathLines: Point at %.4f side %d  AlignmentType %d  CheckType %d", d, drive->Side,
                         baseLine ? baseLine->AlignmentType : -1, baseLine ? baseLine->BaseLineType : -1));
  if (report && (Options & kCorridorReportLaneCount))
    Report(WFormatString(u"CreatePathLines: Lane count %d  Lane number %d  Lane width %.3f  Road width %.3f  Array %d  Vehicle Width %.3f",
                         count, k, lane, road, separators.Count, VehicleWidthValue));
  drive->LaneCount = count;
  drive->LaneNumber = k;
  drive->SetPath(baseLine);
  drive->Edge1.Assign(offEdge);
  drive->Edge2.Assign(nearEdge);
  // From here on the drive's feature lines are the lane's edges, no longer the road's.
  // BuildCompositeEnvelope joins these stored lines.
  drive->FeatureLine(drive->OffsideCode, offEdge);
  drive->FeatureLine(drive->NearsideCode, nearEdge);
  // Both edges are turned together so that they keep running side by side. Only the copies are
  // turned; Reversed records it, because the stored feature lines keep their own direction and
  // must be turned when copied later.
  if (!drive->Edge1.CheckDirection(offsidePoint, nearsidePoint, drive->SideSign < 0.0 ? -1 : 1)) {
    drive->Edge1.Reverse();
    drive->Edge2.Reverse();
    drive->Reversed = true;
  }
  return k;
}

bool cCorridorData::GeneratePath(cDrivePathData *drive, const sPoint *point, VehiclePathData *vehiclePath) {
  if (!drive || !point) return false;
  // The reset comes first, so that a failed search leaves the lane unset instead of holding the
  // previous one. SideSign and Point are filled in after it for the same reason.
  drive->Reset();
  drive->Point = *point;
  const HostInterfaceData *host = vehiclePath ? vehiclePath->HostData : nullptr;
  drive->SideSign = host && host->DrivingConvention == 2 ? -1.0 : 1.0;
  sPoint p{}, offsidePoint{}, nearsidePoint{};
  DwgEntityPLine *line = nullptr;
  // Asking for the centre line limits the choice to base lines of type 1 and those with a negative
  // type.
  cBaseLine *baseLine = FindNearestBaseline(point, kCodeCentreLine, &p, &line);
  if (!baseLine) return false;
  DwgEntityPLine *offside = FindOffsideLine(baseLine, point, &offsidePoint, drive);
  if (!offside) return false;
  DwgEntityPLine *nearside =
      FindNearsideLine(baseLine, point, &offsidePoint, offside, &nearsidePoint, drive, vehiclePath);
  if (!nearside) return false;
  // CreatePathLines reads both lines back by code, so they have to be stored before it runs.
  drive->FeatureLine(drive->OffsideCode, offside);
  drive->FeatureLine(drive->NearsideCode, nearside);
  CreatePathLines(baseLine, point, &offsidePoint, &nearsidePoint, drive, true);
  if (Options & kCorridorDrawTailPoints) ShowTailPoints(point, &offsidePoint, &nearsidePoint, nullptr);
  if (Options & kCorridorDrawLaneEdges) {
    Draw(drive->Edge1.PLine(), 2);
    Draw(drive->Edge2.PLine(), 4);
  }
  return drive->IsSet;
}

bool cCorridorData::GetAlignmentStation(const sPoint *point, CADObjectIdentifier *alignment, double *station,
                                        int32_t *lane) {
  if (!point) return false;
  // The search runs on a local drive, so StartLane, EndLane and CompositeLane stay as they are.
  // RoadWidthValue, however, may be updated by FindNearsideLine.
  cDrivePathData drive;
  drive.SideSign = 1.0;
  drive.Point = *point;
  sPoint p{}, offsidePoint{}, nearsidePoint{};
  DwgEntityPLine *line = nullptr;
  cBaseLine *baseLine = FindNearestBaseline(point, kCodeCentreLine, &p, &line);
  if (!baseLine) return false;
  DwgEntityPLine *offside = FindOffsideLine(baseLine, point, &offsidePoint, &drive);
  DwgEntityPLine *nearside =
      offside ? FindNearsideLine(baseLine, point, &offsidePoint, offside, &nearsidePoint, &drive, nullptr) : nullptr;
  if (!nearside) return false;
  drive.FeatureLine(drive.OffsideCode, offside);
  drive.FeatureLine(drive.NearsideCode, nearside);
  const int32_t number = CreatePathLines(baseLine, point, &offsidePoint, &nearsidePoint, &drive, false);
  if (number < 1) return false;
  auto *owner = static_cast<cCorridorAlignment *>(nullptr);
  // The lane search yields only a base line, but the station is measured along its alignment's
  // line, so the owner is looked up here.
  ForEachBaseLine(Alignments, [&](cCorridorAlignment *a, cBaseLine *b) {
    if (b == baseLine) owner = a;
  });
  Foot foot;
  if (!owner || !FootOn(owner->AlignmentPLine, point, &foot)) return false;
  if (station) *station = foot.Along;
  // The sign carries the side of the off-side line: the second lane on side -1 is reported as -2.
  // VehiclePositionFromStation takes the same form.
  if (lane) *lane = number * drive.Side;
  if (alignment) *alignment = owner->Identifier;
  return true;
}

bool cCorridorData::VehiclePositionFromStation(sPoint *point, const CADObjectIdentifier *alignment, double station,
                                               int32_t lane) {
  if (!point || !alignment) return false;
  cCorridorAlignment *found = nullptr;
  for (void *a = Alignments.Head; a && !found; a = RecordHeader(a)->Next) {
    auto *candidate = static_cast<cCorridorAlignment *>(a);
    // Identifiers are compared byte for byte, so any padding must match too.
    if (std::memcmp(&candidate->Identifier, alignment, sizeof *alignment) == 0) found = candidate;
  }
  if (!found || !found->AlignmentPLine) return false;
  sPoint at{};
  sPLineVertex *v = nullptr;
  double within = 0.0;
  if (!PointAlong(&found->AlignmentPLine->PLine, station, &at, &v, &within)) return false;
  cDrivePathData drive;
  drive.SideSign = 1.0;
  sPoint p{}, offsidePoint{}, nearsidePoint{};
  DwgEntityPLine *line = nullptr;
  cBaseLine *baseLine = FindNearestBaseline(&at, kCodeCentreLine, &p, &line);
  DwgEntityPLine *offside = baseLine ? FindOffsideLine(baseLine, &at, &offsidePoint, &drive) : nullptr;
  if (!offside) return false;
  // The point found lies on the alignment and not in a lane, so the side FindOffsideLine derived
  // from it is replaced by the one in the lane's sign. This must happen before the near-side
  // search, which looks across in that direction.
  drive.Side = lane < 0 ? -1 : 1;
  DwgEntityPLine *nearside = FindNearsideLine(baseLine, &at, &offsidePoint, offside, &nearsidePoint, &drive, nullptr);
  if (!nearside) return false;
  cFeatureLineArray separators;
  separators.BuildArray(baseLine, kCodeLaneSeparator, &offsidePoint, drive.Side, VehicleWidthValue / 2.0, 1);
  const int32_t k = std::abs(lane);
  const double across = Distance2D(&offsidePoint, &nearsidePoint);
  if (across <= 0.0) return false;
  double d = 0.0;
  if (separators.Count > 0) {
    // The middle of lane k lies between boundary k - 1 and boundary k (0 the off-side line, the last the
    // near-side line).
    const double from = k <= 1 ? 0.0 : separators.Distance(std::min(k - 2, separators.Count - 1));
    // With separators at 3.5 and 7.0 and 10.5 across, lane 2 spans 3.5 to 7.0 and its middle is
    // 5.25; lane 3 spans 7.0 to 10.5, middle 8.75. A lane number above the last is treated as the
    // last.
    const double to = k - 1 < separators.Count ? separators.Distance(k - 1) : across;
    d = (from + to) / 2.0;
  } else if (LaneWidthValue > 0.0) {
    // Lane 2 at width 3.65 has its middle at 1.5 x 3.65 = 5.475. Lane 0 comes out negative and is
    // refused below.
    d = (k - 0.5) * LaneWidthValue;
  } else {
    *point = sPoint{(offsidePoint.x + nearsidePoint.x) / 2, (offsidePoint.y + nearsidePoint.y) / 2, at.z};
    return true;
  }
  if (!(d > 0.0)) return false;
  const double t = d / across;
  *point = sPoint{offsidePoint.x + (nearsidePoint.x - offsidePoint.x) * t,
                  offsidePoint.y + (nearsidePoint.y - offsidePoint.y) * t, at.z};
  return true;
}

// ---- The vehicle line ----------------------------------------------------------------------------------

bool cCorridorData::TrimsPLineAtPoint(sPLine *polyline, const sPoint *point, double offset, bool keepAfter, bool add) {
  // Cuts at the foot of the point moved by offset along the line, a negative offset towards the
  // start. Both lookups run before any vertex is dropped, so a call that returns false leaves the
  // line whole.
  Foot foot;
  if (!FootOn(polyline, point, &foot)) return false;
  sPoint at{};
  sPLineVertex *v = nullptr;
  double within = 0.0;
  if (!PointAlong(polyline, foot.Along + offset, &at, &v, &within)) return false;
  // The segment must be measured now, because the steps below move its start vertex or drop its
  // end.
  const double length = sPLineVertexLength(polyline, v);
  const double q = length > 0.0 ? std::clamp(within / length, 0.0, 1.0) : 0.0;
  if (keepAfter) {
    while (polyline->GetFirstVertex() != v) DropsPLineVertex(polyline->GetFirstVertex());
    // The segment's start vertex is moved to the cut and keeps only the remaining part of its arc.
    // Without add it is dropped as well, and the line starts at the next original vertex.
    if (add) {
      v->Point = at;
      v->Bulge = PartBulge(v->Bulge, 1.0 - q);
    } else {
      DropsPLineVertex(v);
    }
  } else {
    while (polyline->GetLastVertex() != v) DropsPLineVertex(polyline->GetLastVertex());
    if (add) {
      // The kept part of an arc needs a smaller bulge, the tangent of a quarter of its angle. A
      // half circle (bulge 1) cut in the middle gives tan(45 / 2 degrees) = 0.414, a quarter
      // circle. The cut point then becomes the new last vertex.
      v->Bulge = PartBulge(v->Bulge, q);
      polyline->Add(&at, 0.0, 0, 0, nullptr);
    }
  }
  return true;
}

bool cCorridorData::TrimPathLines(VehiclePathData *record, int32_t end, const sPoint *point, bool before, bool after) {
  if (!record || !point) return false;
  // True when at least one edge was cut. In both loops the trim is the left operand of the or, so
  // the second edge is trimmed even when the first already succeeded.
  bool cut = false;
  // The start keeps StartMargin of line behind the pick, hence the negative offset, and the end
  // keeps EndMargin beyond it. A margin of 0 means no trimming at that end.
  if (end == 0 && before && record->StartMargin > 0.0) {
    for (cMelbrinPath *edge : {&PathEdge1, &PathEdge2})
      cut = TrimsPLineAtPoint(edge->PLine(), point, -record->StartMargin, true, true) || cut;
  } else if (end == 1 && after && record->EndMargin > 0.0) {
    for (cMelbrinPath *edge : {&PathEdge1, &PathEdge2})
      cut = TrimsPLineAtPoint(edge->PLine(), point, record->EndMargin, false, true) || cut;
  }
  return cut;
}

bool cCorridorData::TrimPathEnds(VehiclePathData *, double margin, uint32_t flags) {
  if (!(flags & kTrimEndsFlag)) return false;
  const sPLineVertex *last1 = PathEdge1.PLine()->GetLastVertex();
  const sPLineVertex *last2 = PathEdge2.PLine()->GetLastVertex();
  // Evens out edges whose ends lie further apart than the margin. Only the first edge is
  // shortened, to the margin past the point facing the second edge's end.
  if (!last1 || !last2 || !(Distance2D(&last1->Point, &last2->Point) > margin)) return false;
  const sPoint target = last2->Point;
  return TrimsPLineAtPoint(PathEdge1.PLine(), &target, margin, false, true);
}

void cCorridorData::CopyPathLines(const cDrivePathData *lane) {
  if (!lane) return;
  PathEdge1.Assign(lane->Edge1.PLine());
  PathEdge2.Assign(lane->Edge2.PLine());
}

bool cCorridorData::FindIntersection(const sPLine *a, const sPLine *b, const sPoint *reference, sPoint *crossing) {
  if (!a || !b || !a->GetFirstVertex() || !b->GetFirstVertex() || !crossing) return false;
  Foot r;
  // Crossings before the foot of the reference are ignored, so a curving line that crosses twice
  // yields the one ahead. Without a usable reference the search starts at the beginning of a.
  const double from = reference && FootOn(a, reference, &r) ? r.Along : 0.0;
  // 1. The first crossing along A at or after the reference.
  if (a->Vertexes() >= 2 && b->Vertexes() >= 2) {
    sPLine points;
    // The crossings are collected as the vertices of a scratch line, in no order relied on here;
    // the loop picks the one with the smallest distance along a.
    Intersect2sPLines(&points, a, b, nullptr, nullptr, false, nullptr, nullptr, false, 0);
    bool found = false;
    double best = 0.0;
    for (const sPLineVertex *p = points.GetFirstVertex(); p; p = p->Next) {
      Foot f;
      if (!FootOn(a, &p->Point, &f) || f.Along < from || (found && !(f.Along < best))) continue;
      found = true;
      best = f.Along;
      *crossing = p->Point;
    }
    DropsPLineVertexList(&points);
    if (found) return true;
  }
  // The extensions below take their direction from an end segment, so both lines need at least two
  // vertices.
  if (a->Vertexes() < 2 || b->Vertexes() < 2) return false;
  // 2. B's start extended backwards onto A.
  const sPLineVertex *b0 = b->GetFirstVertex(), *b1 = b0->Next;
  Foot toA;
  if (FootOn(a, &b0->Point, &toA)) {
    const double l = Distance2D(&b0->Point, &b1->Point);
    if (l > 0.0) {
      // The extension is twice as long as the gap: with 5 to bridge and a first segment of 10, s
      // is 1 and the chord is 10 long. Towards a straight line that reaches up to 60 degrees off
      // the perpendicular; flatter approaches are left to the later steps.
      const double s = 2.0 * toA.Distance / l;
      const sPoint end{b0->Point.x + (b0->Point.x - b1->Point.x) * s, b0->Point.y + (b0->Point.y - b1->Point.y) * s, 0.0};
      if (PLineIntersectWithChord(a->GetFirstVertex(), a->GetLastVertex(), &b0->Point, &end, crossing, true)) return true;
    }
  }
  // 3. A's end extended forwards onto B.
  const sPLineVertex *aL = a->GetLastVertex(), *aP = aL->Prev;
  Foot toB;
  if (FootOn(b, &aL->Point, &toB)) {
    const double l = Distance2D(&aL->Point, &aP->Point);
    if (l > 0.0) {
      // The same doubling as for B's start, now running on from A's last segment.
      const double s = 2.0 * toB.Distance / l;
      const sPoint end{aL->Point.x + (aL->Point.x - aP->Point.x) * s, aL->Point.y + (aL->Point.y - aP->Point.y) * s, 0.0};
      if (PLineIntersectWithChord(b->GetFirstVertex(), b->GetLastVertex(), &aL->Point, &end, crossing, true)) return true;
    }
  }
  // 4. The lines through A's last and B's first segment.
  return CalcIntersectionPt(aP->Point, aL->Point, b0->Point, b1->Point, crossing) == 0;
}

void cCorridorData::TruncatePLine(sPLine *destination, const sPLine *source, const sPoint *startCut, const sPoint *endCut) {
  if (!destination || !source || (!startCut && !endCut)) return;
  Foot s, e;
  const bool hasStart = startCut && FootOn(source, startCut, &s);
  const bool hasEnd = endCut && FootOn(source, endCut, &e);
  if (!hasStart && !hasEnd) return;
  // An end cut lying before the start cut leaves nothing to keep, and the destination is not
  // touched.
  if (hasStart && hasEnd && e.Along < s.Along) return;
  double along = 0.0;
  for (const sPLineVertex *v = source->GetFirstVertex(); v; v = v->Next) {
    // Only vertices strictly between the cuts are appended. With vertices at 0, 10, 20 and 30 and
    // cuts at 5 and 20, only the one at 10 is taken. The cut points are not added, so the caller
    // adds them, and arcs become straight because the bulge is written as 0.
    if ((!hasStart || along > s.Along) && (!hasEnd || along < e.Along)) destination->Add(&v->Point, 0.0, 0, 0, nullptr);
    along += sPLineVertexLength(source, v);
  }
}

namespace {

// A copy of line, reversed when reverse is set.
void CopyLine(cMelbrinPath *holder, const DwgEntityPLine *line, bool reverse) {
  holder->Assign(line);
  if (reverse) holder->Reverse();
}

}  // namespace

// Bridges the start and end lanes with a fillet line for one edge: kind 1 off side, 2 near side.
// It first seeks a line touching the end of the start edge and then meeting the end edge; failing
// that, one touching the start of the end edge and meeting the start edge. The edge that is met
// along its length is trimmed at the joint, and the three pieces form the composite edge.
bool cCorridorData::FindPathExtenders(int32_t kind, double tolerance, double tidyDistance) {
  if (!StartLane.IsSet || !EndLane.IsSet || (kind != 1 && kind != 2)) return false;
  cMelbrinPath S, E, F;
  S.Assign(kind == 1 ? StartLane.Edge1.PLine() : StartLane.Edge2.PLine());
  E.Assign(kind == 1 ? EndLane.Edge1.PLine() : EndLane.Edge2.PLine());
  bool found = false;
  // Clears the three working lines on every return below, including the early failures.
  struct Holders {
    cMelbrinPath *s, *e, *f;
    ~Holders() {
      s->ClearPath();
      e->ClearPath();
      f->ClearPath();
    }
  } release{&S, &E, &F};
  if (S.IsEmpty() || E.IsEmpty()) return false;
  const double t = tolerance;
  DwgEntityPLine *line = nullptr;
  int32_t code = 0;
  const sPoint sLast = S.PLine()->GetLastVertex()->Point;
  const cBaseLine *forward = FindNearestFilletBaseline(&sLast, kCodeAnyBaseLine, nullptr, &line, &code, StartLane.BaseLine);
  bool tryReverse = true;
  if (forward && line && line->PLine.GetFirstVertex()) {
    const sPoint &f0 = line->PLine.GetFirstVertex()->Point, &f1 = line->PLine.GetLastVertex()->Point;
    // If the fillet's last vertex is the one touching, the copy is turned so that it leads away
    // from the start lane.
    const bool fromLast = Distance2D(&sLast, &f1) < Distance2D(&sLast, &f0);
    if (Distance2D(&sLast, fromLast ? &f1 : &f0) <= t) {
      // Once a fillet touches here the choice is final: if its far end misses the end lane the
      // search fails without trying the other way round.
      tryReverse = false;
      CopyLine(&F, line, fromLast);
      const sPoint far = F.PLine()->GetLastVertex()->Point;
      Foot onE;
      if (!FootOn(E.PLine(), &far, &onE) || onE.Distance > t) return false;
      TrimsPLineAtPoint(E.PLine(), &far, 0.0, true, true);
      if (Options & kCorridorReportExtenders)
        Report(WFormatString(u"FindPathExtenders: forward extender found. type %d  trim at %.3f (%.3f x %.3f)", code,
                             onE.Distance, onE.Point.x, onE.Point.y));
      found = true;
    }
  }
  if (tryReverse) {
    const sPoint eFirst = E.PLine()->GetFirstVertex()->Point;
    line = nullptr;
    const cBaseLine *reverse = FindNearestFilletBaseline(&eFirst, kCodeAnyBaseLine, nullptr, &line, &code, EndLane.BaseLine);
    if (!reverse || !line || !line->PLine.GetFirstVertex()) return false;
    const sPoint &f0 = line->PLine.GetFirstVertex()->Point, &f1 = line->PLine.GetLastVertex()->Point;
    // Mirror case: the copy must finish at the end lane, so it is turned when its first vertex is
    // the one touching.
    const bool endsAtFirst = Distance2D(&eFirst, &f0) < Distance2D(&eFirst, &f1);
    if (Distance2D(&eFirst, endsAtFirst ? &f0 : &f1) > t) return false;
    CopyLine(&F, line, endsAtFirst);
    const sPoint start = F.PLine()->GetFirstVertex()->Point;
    Foot onS;
    if (!FootOn(S.PLine(), &start, &onS) || onS.Distance > t) return false;
    TrimsPLineAtPoint(S.PLine(), &start, 0.0, false, true);
    if (Options & kCorridorReportExtenders)
      Report(WFormatString(u"FindPathExtenders: reverse extender found. type %d  trim at %.3f (%.3f x %.3f)", code,
                           onS.Distance, onS.Point.x, onS.Point.y));
    found = true;
  }
  if (!found) return false;
  cMelbrinPath &edge = kind == 1 ? CompositeLane.Edge1 : CompositeLane.Edge2;
  // The order start, fillet, end gives one line in driving direction; the tidying then removes
  // vertices that nearly coincide at the joints.
  edge.Assign(S.PLine());
  edge.Add(F.PLine());
  edge.Add(E.PLine());
  edge.Tidy(tidyDistance);
  if (kind == 2) CompositeLane.IsNearsideSet = true;
  else CompositeLane.IsOffsideSet = true;
  return true;
}

bool cCorridorData::BuildCompositeEnvelope(VehiclePathData *record) {
  if (!StartLane.IsSet || !EndLane.IsSet) return false;
  // Must precede the extender search, which fills the composite's near-side edge and sets the flag
  // read below.
  CompositeLane.Reset();
  const double f = Factor(record);
  const double tidy = record && record->HostData ? kTidyDistance * f : 0.0;
  // The extender tolerance is half the smallest of 1.0, road width and vehicle width, so it never
  // exceeds 0.5; a vehicle 0.8 wide gives 0.4. Widths of 0 are unknown and do not count.
  double smallest = 1.0;
  for (double w : {RoadWidthValue, VehicleWidthValue})
    if (w > 0.0) smallest = std::min(smallest, w);
  const double t = smallest / 2.0;
  if (!(Options & kCorridorNoExtenders)) FindPathExtenders(2, t, tidy);

  Foot startFoot, endFoot;
  if (!FootOn(StartLane.Edge1.PLine(), &StartLane.Point, &startFoot)) return false;
  sPoint x{};
  const sPoint reference = startFoot.Point;
  // The off-side edges must cross after the start pick and no later than the end pick, or the turn
  // would lie behind the vehicle or past its goal. Without any crossing the envelope goes on only
  // if a fillet has already supplied the near side.
  if (FindIntersection(StartLane.Edge1.PLine(), EndLane.Edge1.PLine(), &reference, &x)) {
    Foot onStart, onEnd;
    if (!FootOn(StartLane.Edge1.PLine(), &x, &onStart) || onStart.Along < startFoot.Along) return false;
    if (!FootOn(EndLane.Edge1.PLine(), &EndLane.Point, &endFoot) || !FootOn(EndLane.Edge1.PLine(), &x, &onEnd) ||
        onEnd.Along > endFoot.Along)
      return false;
  } else if (!CompositeLane.IsNearsideSet) {
    return false;
  }
  // Joins one edge of each lane. Up to the crossing the start lane's vertices are taken, then the
  // crossing itself, then the end lane's vertices after it. If there is no crossing, the two lines
  // are put end to end.
  auto join = [&](int32_t startCode, int32_t endCode, cMelbrinPath *edge) {
    cMelbrinPath a, b;
    CopyLine(&a, StartLane.FeatureLine(startCode), StartLane.Reversed);
    CopyLine(&b, EndLane.FeatureLine(endCode), EndLane.Reversed);
    edge->ClearPath();
    sPoint cross{};
    if (FindIntersection(a.PLine(), b.PLine(), &reference, &cross)) {
      TruncatePLine(edge->PLine(), a.PLine(), nullptr, &cross);
      edge->Add(&cross);
      TruncatePLine(edge->PLine(), b.PLine(), &cross, nullptr);
    } else {
      edge->Add(a.PLine());
      edge->Add(b.PLine());
    }
    edge->Tidy(tidy);
    a.ClearPath();
    b.ClearPath();
  };
  join(StartLane.OffsideCode, EndLane.OffsideCode, &CompositeLane.Edge1);
  if (!CompositeLane.IsNearsideSet) join(StartLane.NearsideCode, EndLane.NearsideCode, &CompositeLane.Edge2);
  // Set last, so that a composite refused above stays unset.
  CompositeLane.IsSet = true;
  if (Options & kCorridorDrawCompositeEdges) {
    Draw(CompositeLane.Edge1.PLine(), 2);
    Draw(CompositeLane.Edge2.PLine(), 2);
  }
  return true;
}

// Mode 0 takes the start pick and lays a path along its lane; mode 1 takes the end pick and needs
// a successful mode 0 before it. Returns -1 when no lane or envelope is found, otherwise what
// CreateVehiclePathInCorridor returns.
int32_t cCorridorData::CreateVehiclePath(int32_t mode, const sPoint *point, VehiclePathData *record) {
  if (!point || !record || !record->Output || (mode != 0 && mode != 1)) return -1;
  if (mode == 0) {
    Result.ClearPath();
    if (!GeneratePath(&StartLane, point, record)) return -1;
    CopyPathLines(&StartLane);
    TrimPathLines(record, 0, point, true, true);
  } else {
    if (!StartLane.IsSet) return -1;
    sPoint end = *point;
    for (int32_t attempt = 0;; ++attempt) {
      if (!GeneratePath(&EndLane, &end, record)) return -1;
      const cDrivePathData *lane = nullptr;
      // Two picks on the same base line need no joining: the start lane's edges serve for the
      // whole drive.
      if (EndLane.BaseLine == StartLane.BaseLine) lane = &StartLane;
      else if (BuildCompositeEnvelope(record)) lane = &CompositeLane;
      if (lane) {
        CopyPathLines(lane);
        // The edges have just been copied afresh, so the trim at the start is repeated from the
        // pick kept in StartLane.
        TrimPathLines(record, 0, &StartLane.Point, true, true);
        TrimPathLines(record, 1, &end, true, true);
        break;
      }
      if (attempt == 1) return -1;
      // Moved once across its nearest feature line, the end point may find a lane the envelope can reach.
      sPoint p{};
      if (!FindNearestBaseline(&end, kCodeCentreLine, &p, nullptr)) return -1;
      const double away = Distance2D(&end, &p);
      // A point lying on the line has no direction in which to cross it, and the division below
      // would be by zero.
      if (!(away > 0.0)) return -1;
      const double nudge = record->HostData ? kEndNudge * Factor(record) : kNudgeWithoutHost;
      // Lands on the other side of the line, the nudge away from it: with the line at x = 0, the
      // point at x = 8 and a nudge of 0.1, the new x is -0.1.
      end = sPoint{p.x + (p.x - end.x) / away * nudge, p.y + (p.y - end.y) / away * nudge, end.z};
    }
  }
  TrimPathEnds(record, 2.0 * VehicleLengthValue, 3);
  const int32_t built = CreateVehiclePathInCorridor(record, &PathEdge1.Path, &PathEdge2.Path);
  // Result keeps a copy only of a path that was built; in mode 0 it was emptied at the start, so a
  // failure leaves no old path there.
  if (built == 1) Result.Assign(record->Output);
  return built;
}

// ---- Diagnostics ---------------------------------------------------------------------------------------

void cCorridorData::EnumerateFeatureLines(int32_t code, const sPoint *point, const cBaseLine *baseLine) const {
  int32_t n = 0;
  ForEachBaseLine(Alignments, [&](cCorridorAlignment *, cBaseLine *b) {
    // Counted before the filter, so the number shown is the base line's place among all of them,
    // even when only one is reported.
    ++n;
    if (baseLine && b != baseLine) return;
    Report(WFormatString(u"Baseline %2d alignment type %d", n, b->AlignmentType));
    for (int32_t c = 0; c < kFeatureLineCodeCount; ++c) {
      // A negative code lists every code.
      if (code >= 0 && c != code) continue;
      for (void *r = b->FeatureLines[c].Head; r; r = RecordHeader(r)->Next) {
        const sPLine &pl = static_cast<DwgEntityPLine *>(r)->PLine;
        if (!pl.GetFirstVertex()) continue;
        const sPoint &s = pl.GetFirstVertex()->Point, &e = pl.GetLastVertex()->Point;
        Report(WFormatString(u"  FL %2d  type %d  start %.0f x %.0f  end %.0f x %.0f", c, b->BaseLineType, s.x, s.y, e.x, e.y));
        Foot foot;
        if (point && FootOn(&pl, point, &foot)) Report(WFormatString(u"  distance %.3f", foot.Distance));
      }
    }
  });
}

void cCorridorData::Explode() const {
  for (void *a = Alignments.Head; a; a = RecordHeader(a)->Next) Explode(static_cast<const cCorridorAlignment *>(a));
}

void cCorridorData::Explode(const cCorridorAlignment *alignment) const {
  if (!alignment) return;
  if (alignment->AlignmentPLine) Draw(&alignment->AlignmentPLine->PLine, 1);
  for (void *b = alignment->BaseLines.Head; b; b = RecordHeader(b)->Next) Explode(static_cast<const cBaseLine *>(b));
}

void cCorridorData::Explode(const cBaseLine *baseLine) const {
  if (!baseLine) return;
  // Colours start at 2, since 1 is used for the alignment's own line.
  for (int32_t c = 0; c < kFeatureLineCodeCount; ++c)
    for (void *r = baseLine->FeatureLines[c].Head; r; r = RecordHeader(r)->Next)
      Draw(&static_cast<const DwgEntityPLine *>(r)->PLine, c + 2);
}

void cCorridorData::ShowTailPoints(const sPoint *p1, const sPoint *p2, const sPoint *p3, const sPoint *p4) {
  sPLine line;
  // Draws the triangle of the first three points, back to the first, then a tail to p4. Null
  // points are left out, as with GeneratePath, which passes no fourth.
  for (const sPoint *p : {p1, p3, p2, p1, p4})
    if (p) line.Add(p, 0.0, 0, 0, nullptr);
  Draw(&line, 7);
  line.Drop();
}
