/*
** The profile analyser of the 3D clearance check: straight segments in a vertical cross-section plane
** (x the station along a ground line, y the elevation), kept per 64-bit key, traced on request into the
** lowest outline (min profile) or the highest (max profile) of one key's segments.
**
** Records owned here, private to the path engine: ProfileSegment, ProfileSegmentBuffer, ProfileAnalyser
** and the module-wide ProfileAnalyserTimings (guarded by a recursive lock of the Windows layer).
**
** Surprising on purpose:
** - Numbers are equal when they differ by no more than an absolute tolerance taken from the traced
**   key's own segments (1e-8 of the shortest, at least 1e-12 of the largest coordinate), so that a
**   figure far from the origin keeps its detail.
** - The array of a key grows by 100 segments, or by half its capacity once that is more (a fixed step
**   makes adding n segments cost n squared).
** - A segment may be made current any number of times (visits are only counted); a trace that stops
**   moving along the stations fails.
** - Tracing changes the buffer it traces (sorted, starts moved to where the outline entered a segment,
**   visit counts): a key is traced once.
** - Emitted vertices have bulge 0 and the piece number in Tag1; the vertex that ends a piece before a gap
**   carries tag 0. A vertex that coincides with the one emitted just before it is not repeated.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"

#include <cstdint>
#include <unordered_map>

// One segment of a key; the analyser keeps Start.x <= End.x.
struct ProfileSegment {
  sPoint Start;
  sPoint End;
  uint32_t PointIndex;  // the path point that produced it, 1 the first
  int16_t UnitNo;       // the unit body and face that produced it
  int16_t FaceNo;
  int16_t Visits;       // how often the tracer made it current
  uint8_t PointLike;    // start and end coincide: passed over everywhere
};

// The segments of one key. Whenever Count + 2 reaches Capacity the array grows by Growth or by half
// its capacity, whichever is more.
struct ProfileSegmentBuffer {
  uint64_t Key;
  ProfileSegment *Segments;  // owned, Capacity entries
  uint32_t Capacity;
  uint32_t Growth;           // 100
  uint32_t Count;
  uint32_t Sequence;         // the analyser's buffer count when this one was made
};

enum ProfileAnalyserMode : uint32_t { PROFILE_Min = 1, PROFILE_Max = 2 };
// The steps GetProfileLine runs: 2 CheckPoints, 4 SortData, 64 BuildProfileLine.
constexpr uint32_t kProfileAnalyserSteps = 70;

struct ProfileAnalyser {
  uint32_t Mode = PROFILE_Min;
  uint32_t StepFlags = kProfileAnalyserSteps;
  uint32_t BufferCount = 0;
  std::unordered_map<uint64_t, ProfileSegmentBuffer> Buffers;
};

// The timers of one mode, in report order.
enum ProfileTimer : int32_t {
  PTIMER_Total, PTIMER_AddData, PTIMER_InsertData, PTIMER_AddFacePlates, PTIMER_ResolveCrossedLines,
  PTIMER_CheckPoints, PTIMER_SortData, PTIMER_ResolveOverlap, PTIMER_BuildProfileLine, PTIMER_GetProfileLine,
  PTIMER_Count
};

struct ProfileTimerValue {
  uint32_t Hits;
  uint32_t Extra;
  uint32_t Ticks;  // summed low 32 bits of counter differences
  int64_t StartCount;
  int64_t EndCount;
};

// Module-wide: Blocks[1] min profile, Blocks[2] max profile; Blocks[0].Timers[0].StartCount holds the
// counter frequency while a report is printed.
struct ProfileAnalyserTimings {
  ProfileTimerValue Blocks[3][PTIMER_Count];
  int32_t Current;  // the block of the last operation's mode
};

// A new analyser (min profile, steps 70, no buffers); null when memory runs out. Freed by
// FreeProfileAnalyser.
ProfileAnalyser *NewProfileAnalyser();
// Frees the analyser with all its buffers. Nothing for null.
void FreeProfileAnalyser(ProfileAnalyser *analyser);
// Sets the mode (PROFILE_Min or PROFILE_Max) and, when flags is not 0, the step flags.
void SetProfileAnalyserMode(ProfileAnalyser *analyser, uint32_t mode, uint32_t flags = 0);

// Adds the segment p1-p2 under key, the point of smaller x as its start. 1; 0 when a point is missing,
// when p1 and p2 have exactly the same x and y, or when memory runs out.
int32_t AddData(ProfileAnalyser *analyser, uint64_t key, const sPoint *p1, const sPoint *p2, uint32_t pointIndex,
                int16_t unitNo, int16_t faceNo);
// The key's buffer; null when it has none.
ProfileSegmentBuffer *FindProfileSegmentBuffer(ProfileAnalyser *analyser, uint64_t key);

// Traces the outline of key's segments for the analyser's mode and appends it to *profile. 1; -1
// without a buffer for the key or without a profile (profile unchanged), and -1 when the trace
// alternates between two segments more than 10 times in a row or stops moving along the stations (the
// vertices it appended are removed).
int32_t GetProfileLine(ProfileAnalyser *analyser, uint64_t key, sPLine *profile);

// Prints the timing report of the analyser's mode on the host text channel (nothing until
// GetProfileLine has run in that mode); with reset, zeroes that mode's timers.
void DisplayProfileAnalyserTimings(ProfileAnalyser *analyser, bool reset);
// A copy of the module-wide timers (for diagnosis and tests).
ProfileAnalyserTimings GetProfileAnalyserTimings();

// Engine slot 7872 for a self test of the analyser: does nothing and returns 1.
int32_t TestProfileAnalyser(sPLine *polyline, int32_t number);
