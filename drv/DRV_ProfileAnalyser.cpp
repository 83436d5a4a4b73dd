/*
** The profile analyser (see DRV_ProfileAnalyser.h): segment buffers per key, the trace of the lowest or
** highest outline, and the module-wide step timers.
**
** The trace is written once for the min profile; the max profile is its mirror image, obtained by
** comparing heights and slopes multiplied by Sense (+1 min, -1 max). Events are taken in station
** order, so that the trace follows the envelope: the crossing at the smallest station wins, and a
** segment starting inside the current one takes over only when no crossing lies before it.
**
** The scans for events look only at segments whose station range reaches the station in question: the
** sorted array carries the original start stations (starts only ever move forward, to where the outline
** entered a segment) and a max tree of the end stations.
*/
#include "drv/DRV_ProfileAnalyser.h"

#include "clay/CLAY_STUBS.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"
#include "platform/win/WinLock.h"
#include "platform/win/WinString.h"
#include "platform/win/WinTime.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// ---- Tolerance ----------------------------------------------------------------------------------------

// Numbers that differ by no more than a trace's tolerance are equal. The tolerance is absolute and taken
// from the data: 1e-8 of the shortest segment (its larger extent along x or y), so that no feature of the
// figure is merged away however far it lies from the origin; but never below 1e-12 of the largest
// coordinate, where the rounding of the slices fed in and of the crossings worked out here lies (shorter
// segments are point-like).
struct Tolerance {
  double T = 0.0;
  bool Equal(double a, double b) const { return std::fabs(a - b) <= T; }
  bool Coincide(const sPoint &p, const sPoint &q) const { return Equal(p.x, q.x) && Equal(p.y, q.y); }
};

Tolerance BufferTolerance(const ProfileSegmentBuffer &buffer) {
  double largest = 0.0;
  for (uint32_t i = 0; i < buffer.Count; ++i) {
    const ProfileSegment &s = buffer.Segments[i];
    largest = std::max({largest, std::fabs(s.Start.x), std::fabs(s.Start.y), std::fabs(s.End.x), std::fabs(s.End.y)});
  }
  const double rounding = 1e-12 * largest;
  double shortest = std::numeric_limits<double>::infinity();
  for (uint32_t i = 0; i < buffer.Count; ++i) {
    const ProfileSegment &s = buffer.Segments[i];
    const double extent = std::max(std::fabs(s.End.x - s.Start.x), std::fabs(s.End.y - s.Start.y));
    if (extent > rounding) shortest = std::min(shortest, extent);
  }
  return Tolerance{std::isfinite(shortest) ? std::max(rounding, 1e-8 * shortest) : rounding};
}

// ---- Timers -------------------------------------------------------------------------------------------

ProfileAnalyserTimings gTimings{};

CRITICAL_SECTION &TimingLock() {
  static CRITICAL_SECTION lock = [] {
    CRITICAL_SECTION c{};
    InitializeCriticalSection(&c);
    return c;
  }();
  return lock;
}

int64_t Counter() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// Makes the block of the analyser's mode current.
void SelectTimingBlock(const ProfileAnalyser *analyser) {
  EnterCriticalSection(&TimingLock());
  gTimings.Current = analyser->Mode == PROFILE_Max ? 2 : 1;
  LeaveCriticalSection(&TimingLock());
}

// Times one step in the current block from construction to destruction.
class TimedStep {
 public:
  explicit TimedStep(ProfileTimer timer) : timer_(timer) {
    EnterCriticalSection(&TimingLock());
    gTimings.Blocks[gTimings.Current][timer_].StartCount = Counter();
    LeaveCriticalSection(&TimingLock());
  }
  ~TimedStep() {
    EnterCriticalSection(&TimingLock());
    ProfileTimerValue &t = gTimings.Blocks[gTimings.Current][timer_];
    t.EndCount = Counter();
    t.Hits += 1;
    t.Ticks += uint32_t(t.EndCount) - uint32_t(t.StartCount);
    LeaveCriticalSection(&TimingLock());
  }
  TimedStep(const TimedStep &) = delete;
  TimedStep &operator=(const TimedStep &) = delete;

 private:
  ProfileTimer timer_;
};

// ---- Segment geometry ---------------------------------------------------------------------------------

bool Vertical(const ProfileSegment &s) { return s.End.x == s.Start.x; }
double Slope(const ProfileSegment &s) { return Vertical(s) ? 0.0 : (s.End.y - s.Start.y) / (s.End.x - s.Start.x); }

// The segment's height at station x, x clamped to its station range.
double HeightAt(const ProfileSegment &s, double x) {
  if (Vertical(s) || x <= s.Start.x) return s.Start.y;
  if (x >= s.End.x) return s.End.y;
  return s.Start.y + (s.End.y - s.Start.y) * ((x - s.Start.x) / (s.End.x - s.Start.x));
}

// Both p and q on the infinite line through the segment; false for a vertical one.
bool SegmentOnLine(const Tolerance &tol, const ProfileSegment &s, const sPoint &p, const sPoint &q) {
  if (Vertical(s)) return false;
  const double m = Slope(s);
  return tol.Equal(p.y, s.Start.y + m * (p.x - s.Start.x)) && tol.Equal(q.y, s.Start.y + m * (q.x - s.Start.x));
}

// The crossing point of a and b: b's ends not on one side of a's line (both on it counts as one side),
// a's ends likewise for b's line, the meeting point of the lines within the x and y ranges of both.
bool SegmentsCross(const ProfileSegment &a, const ProfileSegment &b, sPoint *c) {
  const int32_t b1 = SideOfLine(&a.Start, &a.End, &b.Start), b2 = SideOfLine(&a.Start, &a.End, &b.End);
  if (b1 == b2) return false;
  const int32_t a1 = SideOfLine(&b.Start, &b.End, &a.Start), a2 = SideOfLine(&b.Start, &b.End, &a.End);
  if (a1 == a2) return false;
  // Parallel lines by the kernel's direction rule (CalcIntersectionPt gives 1).
  sPoint p{};
  if (CalcIntersectionPt(a.Start, a.End, b.Start, b.End, &p) != 0) return false;
  auto within = [&p](const ProfileSegment &s) {
    return p.x >= std::min(s.Start.x, s.End.x) && p.x <= std::max(s.Start.x, s.End.x) &&
           p.y >= std::min(s.Start.y, s.End.y) && p.y <= std::max(s.Start.y, s.End.y);
  };
  if (!within(a) || !within(b)) return false;
  p.z = 0.0;
  *c = p;
  return true;
}

// ---- Steps --------------------------------------------------------------------------------------------

void CheckPoints(ProfileSegmentBuffer &buffer, const Tolerance &tol) {
  TimedStep timed(PTIMER_CheckPoints);
  for (uint32_t i = 0; i < buffer.Count; ++i) {
    ProfileSegment &s = buffer.Segments[i];
    if (s.Start.x > s.End.x) std::swap(s.Start, s.End);
    s.PointLike = tol.Coincide(s.Start, s.End) ? 1 : 0;
  }
}

// The Part's keys compared exactly, then the original order (a stable sort): a strict weak ordering,
// which a tolerance comparison that never answers "equal" is not.
void SortData(ProfileSegmentBuffer &buffer, uint32_t mode) {
  TimedStep timed(PTIMER_SortData);
  const double sense = mode == PROFILE_Max ? -1.0 : 1.0;
  std::stable_sort(buffer.Segments, buffer.Segments + buffer.Count,
                   [sense](const ProfileSegment &a, const ProfileSegment &b) {
                     if (a.Start.x != b.Start.x) return a.Start.x < b.Start.x;
                     if (a.Start.y != b.Start.y) return sense * a.Start.y < sense * b.Start.y;
                     if (a.End.y != b.End.y) return sense * a.End.y < sense * b.End.y;
                     return a.End.x < b.End.x;
                   });
}

// ---- The trace ----------------------------------------------------------------------------------------

enum class EventKind { None, Crossing, Takeover };

struct ProfileEvent {
  EventKind Kind = EventKind::None;
  uint32_t Segment = 0;
  sPoint Point{};         // the crossing, or the current segment's point at the takeover station
  bool StartsAtEnd = false;
};

class ProfileTracer {
 public:
  ProfileTracer(ProfileSegmentBuffer &buffer, uint32_t mode, const Tolerance &tol, sPLine *out)
      : s_(buffer.Segments), n_(buffer.Count), sense_(mode == PROFILE_Max ? -1.0 : 1.0), tol_(tol), out_(out) {
    startX_.resize(n_);
    for (uint32_t i = 0; i < n_; ++i) startX_[i] = s_[i].Start.x;
    size_ = 1;
    while (size_ < n_) size_ *= 2;
    maxEnd_.assign(2 * size_, -std::numeric_limits<double>::infinity());
    for (uint32_t i = 0; i < n_; ++i) maxEnd_[size_ + i] = s_[i].End.x;
    for (uint32_t i = size_ - 1; i >= 1; --i) maxEnd_[i] = std::max(maxEnd_[2 * i], maxEnd_[2 * i + 1]);
  }

  // 1, or -1 after too many alternations between two segments.
  int32_t Trace();

 private:
  bool Lower(double a, double b) const { return !tol_.Equal(a, b) && sense_ * a < sense_ * b; }
  // The point-index step of the next path point (+1; the max profile -1).
  int32_t NextPoint() const { return sense_ > 0 ? 1 : -1; }

  void Emit(const sPoint &p, int16_t tag);
  // Indices (ascending) of the segments whose station range may reach [lo, hi].
  void Overlapping(double lo, double hi, std::vector<uint32_t> *found) const;
  bool FindCrossingSegment(uint32_t k, uint32_t *index, sPoint *c);
  ProfileEvent FindNextProfileEvent(uint32_t k);
  bool FindSegmentAtStation(uint32_t k, uint32_t *index, sPoint *p, bool *startsAtE);
  // False (and the profile cut back) after more than 10 alternations in a row.
  bool Guard(uint32_t next);

  ProfileSegment *s_;
  uint32_t n_;
  double sense_;
  Tolerance tol_;
  sPLine *out_;
  std::vector<double> startX_;
  uint32_t size_ = 1;
  std::vector<double> maxEnd_;
  std::vector<uint32_t> scratch_;
  uint32_t current_ = 0;
  int64_t previous_ = -1;
  int32_t repeats_ = 0;
  double station_ = -std::numeric_limits<double>::infinity();  // where the trace last moved on
  uint64_t stalled_ = 0;                                        // steps since then
  int16_t piece_ = 0;
  bool emitted_ = false;  // this trace has emitted a vertex
};

void ProfileTracer::Emit(const sPoint &p, int16_t tag) {
  sPLineVertex *last = out_->GetLastVertex();
  if (last && emitted_ && tol_.Coincide(last->Point, p)) {
    last->Tag1 = tag;
    return;
  }
  out_->Add(p.x, p.y, 0.0, 0.0, tag, nullptr);
  emitted_ = true;
}

void ProfileTracer::Overlapping(double lo, double hi, std::vector<uint32_t> *found) const {
  found->clear();
  const auto end = uint32_t(std::upper_bound(startX_.begin(), startX_.end(), hi) - startX_.begin());
  if (end == 0) return;
  // Depth-first over the max tree, left to right, within [0, end).
  uint32_t stack[64];
  int32_t top = 0;
  stack[top++] = 1;
  while (top > 0) {
    const uint32_t node = stack[--top];
    if (maxEnd_[node] < lo) continue;
    // The node's first leaf.
    uint32_t first = node;
    while (first < size_) first *= 2;
    first -= size_;
    if (first >= end) continue;
    if (node >= size_) {
      found->push_back(first);
      continue;
    }
    stack[top++] = 2 * node + 1;
    stack[top++] = 2 * node;
  }
}

bool ProfileTracer::FindCrossingSegment(uint32_t k, uint32_t *index, sPoint *c) {
  const ProfileSegment &K = s_[k];
  double bestX = std::numeric_limits<double>::max(), bestY = 0.0;
  bool found = false;
  Overlapping(K.Start.x, K.End.x, &scratch_);
  for (uint32_t i : scratch_) {
    const ProfileSegment &S = s_[i];
    if (i == k || S.PointLike || Vertical(S)) continue;
    if (SegmentOnLine(tol_, S, K.Start, K.End)) continue;
    sPoint p{};
    if (!SegmentsCross(K, S, &p)) continue;
    if (tol_.Coincide(p, S.Start) || tol_.Coincide(p, S.End)) continue;
    // Only a segment that passes below the current one (above, for the max profile) takes the outline.
    if (!(sense_ * Slope(S) < sense_ * Slope(K))) continue;
    const bool better = !found || (tol_.Equal(p.x, bestX) ? sense_ * p.y < sense_ * bestY : p.x < bestX);
    if (!better) continue;
    found = true;
    bestX = p.x;
    bestY = p.y;
    *index = i;
    *c = p;
  }
  return found;
}

ProfileEvent ProfileTracer::FindNextProfileEvent(uint32_t k) {
  ProfileEvent event;
  uint32_t crossing = 0;
  sPoint c{};
  const bool crosses = FindCrossingSegment(k, &crossing, &c);
  const ProfileSegment &K = s_[k];
  const auto from = uint32_t(std::lower_bound(startX_.begin(), startX_.end(), K.Start.x) - startX_.begin());
  for (uint32_t i = std::max(from, k + 1); i < n_; ++i) {
    const ProfileSegment &S = s_[i];
    const double s = S.Start.x;
    if (s > K.End.x && !tol_.Equal(s, K.End.x)) break;
    if (S.PointLike || i == k || s < K.Start.x) continue;
    // A crossing before this station comes first.
    if (crosses && c.x < s && !tol_.Equal(c.x, s)) break;
    const double h = HeightAt(K, s);
    const sPoint p{s, h, 0.0};
    if (Lower(S.Start.y, h)) {
      event.Kind = EventKind::Takeover;
      event.Segment = i;
      event.Point = p;
      event.StartsAtEnd = tol_.Coincide(S.Start, K.End);
      return event;
    }
    if (!tol_.Equal(S.Start.y, h)) continue;
    // S starts on the current segment. At its end the search for the next segment decides; along the same
    // line the current segment runs on to its end first; otherwise S continues the outline when it
    // leaves the current segment downwards (upwards for the max profile).
    if (tol_.Equal(s, K.End.x) || SegmentOnLine(tol_, K, S.Start, S.End)) continue;
    if (Vertical(S) ? Lower(S.End.y, S.Start.y) : sense_ * Slope(S) < sense_ * Slope(K)) {
      event.Kind = EventKind::Takeover;
      event.Segment = i;
      event.Point = p;
      event.StartsAtEnd = true;
      return event;
    }
  }
  if (crosses) {
    event.Kind = EventKind::Crossing;
    event.Segment = crossing;
    event.Point = c;
  }
  return event;
}

bool ProfileTracer::FindSegmentAtStation(uint32_t k, uint32_t *index, sPoint *point, bool *startsAtE) {
  const ProfileSegment &K = s_[k];
  const sPoint E = K.End;
  Overlapping(E.x - tol_.T, E.x + tol_.T, &scratch_);
  bool found = false;
  double bestY = 0.0, bestSlope = 0.0;
  for (uint32_t i : scratch_) {
    const ProfileSegment &S = s_[i];
    if (i == k || S.PointLike) continue;
    sPoint p{};
    bool atE = false;
    if (tol_.Coincide(S.Start, E)) {
      p = E;
      atE = true;
    } else {
      if (S.Start.x > E.x && !tol_.Equal(S.Start.x, E.x)) continue;
      if (S.End.x < E.x && !tol_.Equal(S.End.x, E.x)) continue;
      p = sPoint{E.x, HeightAt(S, E.x), 0.0};
      if (SegmentOnLine(tol_, K, S.Start, S.End) && S.End.x <= K.End.x) continue;
      if (tol_.Coincide(S.End, p)) continue;
    }
    if (Lower(p.y, E.y)) continue;
    const double slope = Slope(S);
    const bool better = !found || (tol_.Equal(p.y, bestY) ? sense_ * slope < sense_ * bestSlope : sense_ * p.y < sense_ * bestY);
    if (!better) continue;
    found = true;
    bestY = p.y;
    bestSlope = slope;
    *index = i;
    *point = p;
    *startsAtE = atE;
  }
  return found;
}

bool ProfileTracer::Guard(uint32_t next) {
  if (previous_ >= 0 && next == uint32_t(previous_)) {
    if (++repeats_ > 10) return false;
  } else {
    repeats_ = 0;
  }
  return true;
}

int32_t ProfileTracer::Trace() {
  uint32_t first = 0;
  while (first < n_ && s_[first].PointLike) ++first;
  if (first >= n_) return 1;
  const int32_t before = out_->Vertexes();
  auto fail = [&]() {
    // Only the vertices of this trace go: what the caller's profile held before stays.
    while (out_->Vertexes() > before) DropsPLineVertex(out_->GetLastVertex());
    return -1;
  };
  current_ = first;
  Emit(s_[current_].Start, piece_);
  for (;;) {
    ProfileSegment &K = s_[current_];
    // Every step enters a segment at or beyond the station of the step before. A segment may be entered
    // any number of times (the outline comes back to a long one after each shorter one that passes below
    // it), so visits are only counted; more steps at one station than a chain over all segments takes is
    // a loop, which fails the trace.
    if (K.Visits < INT16_MAX) ++K.Visits;
    if (K.Start.x > station_ + tol_.T) {
      station_ = K.Start.x;
      stalled_ = 0;
    } else if (++stalled_ > 2 * uint64_t(n_) + 10) {
      return fail();
    }
    const ProfileEvent event = FindNextProfileEvent(current_);
    if (event.Kind != EventKind::None) {
      if (!Guard(event.Segment)) return fail();
      ProfileSegment &N = s_[event.Segment];
      if (event.Kind == EventKind::Crossing) {
        Emit(event.Point, piece_);
        K.Start = event.Point;
        N.Start = event.Point;
        K.PointLike = tol_.Coincide(K.Start, K.End) ? 1 : 0;
        N.PointLike = tol_.Coincide(N.Start, N.End) ? 1 : 0;
      } else {
        const bool nextPoint = N.UnitNo == K.UnitNo && int64_t(N.PointIndex) == int64_t(K.PointIndex) + NextPoint();
        if (!event.StartsAtEnd && !nextPoint) Emit(event.Point, piece_);
        Emit(N.Start, piece_);
      }
      previous_ = current_;
      current_ = event.Segment;
      continue;
    }
    const sPoint E = K.End;
    uint32_t next = 0;
    sPoint p{};
    bool atE = false;
    if (FindSegmentAtStation(current_, &next, &p, &atE)) {
      if (!Guard(next)) return fail();
      ProfileSegment &N = s_[next];
      Emit(E, piece_);
      const bool previousPoint = N.UnitNo == K.UnitNo && int64_t(N.PointIndex) == int64_t(K.PointIndex) - NextPoint();
      if (!atE && !previousPoint) Emit(p, piece_);
      N.Start = p;
      N.PointLike = tol_.Coincide(N.Start, N.End) ? 1 : 0;
      previous_ = current_;
      current_ = next;
      continue;
    }
    // A gap: the next segment that starts beyond the end, in sorted order.
    uint32_t gap = uint32_t(std::upper_bound(startX_.begin(), startX_.end(), E.x) - startX_.begin());
    while (gap < n_ && (s_[gap].PointLike || tol_.Equal(s_[gap].Start.x, E.x) || s_[gap].Start.x <= E.x)) ++gap;
    if (gap >= n_) {
      Emit(E, piece_);
      return 1;
    }
    Emit(E, 0);
    ++piece_;
    Emit(s_[gap].Start, piece_);
    previous_ = current_;
    current_ = gap;
  }
}

int32_t BuildProfileLine(ProfileSegmentBuffer &buffer, uint32_t mode, const Tolerance &tol, sPLine *out) {
  TimedStep timed(PTIMER_BuildProfileLine);
  ProfileTracer tracer(buffer, mode, tol, out);
  return tracer.Trace();
}

const char16_t *const kTimerNames[PTIMER_Count] = {
    u"Total",      u"AddData",  u"InsertData",     u"AddFacePlates",    u"ResolveCrossedLines",
    u"CheckPoints", u"SortData", u"ResolveOverlap", u"BuildProfileLine", u"GetProfileLine"};

void ShowTimingLine(const char16_t *format, ...) {
  char16_t line[101];
  va_list args;
  va_start(args, format);
  WFormatV(line, 101, format, args);
  va_end(args);
  DisplayCADText(line);
}

}  // namespace

ProfileAnalyser *NewProfileAnalyser() { return new (std::nothrow) ProfileAnalyser(); }

void FreeProfileAnalyser(ProfileAnalyser *analyser) {
  if (!analyser) return;
  for (auto &entry : analyser->Buffers) delete[] entry.second.Segments;
  delete analyser;
}

void SetProfileAnalyserMode(ProfileAnalyser *analyser, uint32_t mode, uint32_t flags) {
  if (!analyser) return;
  analyser->Mode = mode == PROFILE_Max ? PROFILE_Max : PROFILE_Min;
  if (flags) analyser->StepFlags = flags;
}

ProfileSegmentBuffer *FindProfileSegmentBuffer(ProfileAnalyser *analyser, uint64_t key) {
  if (!analyser) return nullptr;
  auto it = analyser->Buffers.find(key);
  return it == analyser->Buffers.end() ? nullptr : &it->second;
}

int32_t AddData(ProfileAnalyser *analyser, uint64_t key, const sPoint *p1, const sPoint *p2, uint32_t pointIndex,
                int16_t unitNo, int16_t faceNo) {
  if (!analyser || !p1 || !p2) return 0;
  SelectTimingBlock(analyser);
  TimedStep timed(PTIMER_AddData);
  if (p1->x == p2->x && p1->y == p2->y) return 0;
  ProfileSegmentBuffer *buffer = FindProfileSegmentBuffer(analyser, key);
  if (!buffer) {
    try {
      buffer = &analyser->Buffers[key];
    } catch (const std::bad_alloc &) {
      return 0;
    }
    *buffer = ProfileSegmentBuffer{key, nullptr, 0, 100, 0, analyser->BufferCount++};
  }
  if (buffer->Count + 2 >= buffer->Capacity) {
    // By the growth step, or by half the capacity once that is more: a fixed step alone copies the whole
    // array every 100 segments, which makes adding n segments cost n squared.
    const uint32_t step = std::max(buffer->Growth, buffer->Capacity / 2);
    if (step > UINT32_MAX - buffer->Capacity) return 0;
    auto *grown = new (std::nothrow) ProfileSegment[size_t(buffer->Capacity) + step]();
    if (!grown) return 0;
    if (buffer->Count) std::memcpy(static_cast<void *>(grown), buffer->Segments, buffer->Count * sizeof(ProfileSegment));
    delete[] buffer->Segments;
    buffer->Segments = grown;
    buffer->Capacity += step;
  }
  ProfileSegment &s = buffer->Segments[buffer->Count++];
  s = ProfileSegment{};
  const bool inOrder = p2->x >= p1->x;
  s.Start = inOrder ? *p1 : *p2;
  s.End = inOrder ? *p2 : *p1;
  s.PointIndex = pointIndex;
  s.UnitNo = unitNo;
  s.FaceNo = faceNo;
  return 1;
}

int32_t GetProfileLine(ProfileAnalyser *analyser, uint64_t key, sPLine *profile) {
  if (!analyser) return -1;
  SelectTimingBlock(analyser);
  TimedStep timed(PTIMER_GetProfileLine);
  ProfileSegmentBuffer *buffer = FindProfileSegmentBuffer(analyser, key);
  if (!buffer || !profile) return -1;
  const Tolerance tol = BufferTolerance(*buffer);
  if (analyser->StepFlags & 2) CheckPoints(*buffer, tol);
  if (analyser->StepFlags & 4) SortData(*buffer, analyser->Mode);
  if (analyser->StepFlags & 64) return BuildProfileLine(*buffer, analyser->Mode, tol, profile);
  return 1;
}

void DisplayProfileAnalyserTimings(ProfileAnalyser *analyser, bool reset) {
  if (!analyser) return;
  SelectTimingBlock(analyser);
  EnterCriticalSection(&TimingLock());
  const int32_t mode = gTimings.Current;
  ProfileTimerValue *block = gTimings.Blocks[mode];
  if (block[PTIMER_GetProfileLine].Hits > 0) {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    gTimings.Blocks[0][0].StartCount = frequency.QuadPart;
    const double perSecond = frequency.QuadPart > 0 ? double(frequency.QuadPart) : 1.0;
    ShowTimingLine(mode == 1 ? u"Profile Analyser Timing (Min Profile)" : u"Profile Analyser Timing (Max Profile)");
    const ProfileTimerValue &whole = block[PTIMER_GetProfileLine];
    ShowTimingLine(u"%-25.25s : %f secs  %d hits", kTimerNames[PTIMER_GetProfileLine], whole.Ticks / perSecond,
                   int32_t(whole.Hits));
    ShowTimingLine(u"Breakdown ...");
    static const ProfileTimer kBreakdown[] = {PTIMER_AddData,        PTIMER_InsertData, PTIMER_AddFacePlates,
                                              PTIMER_ResolveCrossedLines, PTIMER_CheckPoints, PTIMER_SortData,
                                              PTIMER_ResolveOverlap, PTIMER_BuildProfileLine, PTIMER_Total};
    for (ProfileTimer t : kBreakdown) {
      const ProfileTimerValue &v = block[t];
      if (v.Hits == 0) continue;
      char16_t extra[32] = u" ";
      if (v.Extra > 0) WFormat(extra, 32, u" extra %d", int32_t(v.Extra));
      ShowTimingLine(u"   %-22.22s : %f secs  %d hits %s", kTimerNames[t], v.Ticks / perSecond, int32_t(v.Hits), extra);
    }
    ShowTimingLine(u"");
  }
  if (reset) std::memset(static_cast<void *>(block), 0, sizeof(gTimings.Blocks[0]));
  LeaveCriticalSection(&TimingLock());
}

ProfileAnalyserTimings GetProfileAnalyserTimings() {
  EnterCriticalSection(&TimingLock());
  const ProfileAnalyserTimings copy = gTimings;
  LeaveCriticalSection(&TimingLock());
  return copy;
}

int32_t TestProfileAnalyser(sPLine *, int32_t) { return 1; }
