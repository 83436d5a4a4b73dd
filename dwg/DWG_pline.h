/*
** The engine's polyline sPLine: an ordered run of vertices, each a point with the bulge of the segment
** that starts there, open or closed. Owns the records sPLine, sPLineVertex (711) and
** sPLineVertexBuffer (712), the vertex pool, the basic operations (make, drop, copy, append, join,
** reverse, circle, transform, check sum, text dump), the bulge maths of vertices, and the measures
** along a polyline (lengths, points at distances, nearest points, mitre offset, arc densifying).
**
** Surprising on purpose:
**   - sPLine is a plain value with no destructor. A field-by-field copy (as CopyListStruct makes of a
**     record that embeds one) shares the vertices of the original; such a copy is either cleared with
**     Zap or turned into a deep copy with CopyListStructsPline before either side changes.
**   - Vertices come from the polyline's own blocks of 180, handed out in slot order, never one heap call
**     per vertex; a first block may be sized to the vertices a reader or copy knows it will take
**     (ReservesPLineVertices), and a block's slots are touched only when handed out, so memory follows
**     the vertices. A dropped vertex goes to the free list; the blocks are freed only when the polyline
**     becomes empty. Vertices never move between polylines.
**   - The host modules build and read polylines of this exact layout: the static_asserts are binding.
**   - Lengths and distances are plan (x, y) values; z is carried, never measured. Points computed on an
**     arc by the measures get z 0.
**   - OffsetsPLine moves LEFT of the direction of travel for a positive offset (the whole-polyline
**     offsets with joins move right).
**   - Results are 1 done and -1 bad argument unless a function says otherwise; several operations
**     return 1 also when they do nothing, as stated at each.
*/
#pragma once
#include "general/GEN_POINTS.h"
#include "inc/StructHeader.h"
#include "inc/StructIDs.h"

#include <cstddef>
#include <cstdint>

struct sPLine;
struct sMatrix;
struct DwgEntityPLine;

// One vertex. Its first four fields are those of StructHeader, so the list operations work on it; the
// fifth holds the owning polyline where a StructHeader holds its self pointer.
struct sPLineVertex {
  int16_t StructID;       // STRUCTID_sPLineVertex (711)
  LinkedList *OwnerList;  // the vertex list of the owning polyline
  sPLineVertex *Next;     // next vertex, null at the last (on the free list: the next free vertex)
  sPLineVertex *Prev;     // previous vertex, null at the first
  sPLine *Owner;          // the polyline from whose pool the vertex came
  sPoint Point;           // the vertex position
  double Bulge;           // tan(theta / 4) of the segment starting here, positive anticlockwise
  void *UserPointer;      // the polyline owner's; never followed or freed here
  int16_t Tag1;           // free for the owner (intersections store segment positions here)
  int16_t Tag2;
  double Station;         // distance from the first vertex where a station operation stored it, else 0

  // Next or previous vertex (null at the ends).
  sPLineVertex *NextVertex() const { return Next; }
  sPLineVertex *PreviousVertex() const { return Prev; }
  // Copies bulge, point, both tags, the station and (only when asked) the user pointer; the list
  // fields stay. Nothing when either is null.
  static void Copy(sPLineVertex *destination, const sPLineVertex *source, bool copyUserPointer);
};
static_assert(sizeof(sPLineVertex) == 96, "sPLineVertex is 96 bytes");
static_assert(offsetof(sPLineVertex, OwnerList) == offsetof(StructHeader, OwnerList));
static_assert(offsetof(sPLineVertex, Next) == offsetof(StructHeader, Next));
static_assert(offsetof(sPLineVertex, Prev) == offsetof(StructHeader, Prev));
static_assert(offsetof(sPLineVertex, Owner) == 32);
static_assert(offsetof(sPLineVertex, Point) == 40);
static_assert(offsetof(sPLineVertex, Bulge) == 64);
static_assert(offsetof(sPLineVertex, UserPointer) == 72);
static_assert(offsetof(sPLineVertex, Tag1) == 80);
static_assert(offsetof(sPLineVertex, Tag2) == 82);
static_assert(offsetof(sPLineVertex, Station) == 88);

// Vertices in one pool block: 180, not 256.
inline constexpr int32_t kPLineVertexBufferCount = 180;

// One pool block: an engine record with room for 180 vertices, or for fewer when it is a polyline's
// first block sized to the vertices it was about to take (ReservesPLineVertices). Slots are handed out
// in ascending order as they are needed; the slots past Handed have never been touched, so a block
// costs resident memory only for the vertices it has held. A short block is allocated only as far as
// its Capacity: Vertices is indexed below Capacity alone.
struct sPLineVertexBuffer {
  StructHeader Header;  // STRUCTID_sPLineVertexBuffer (712)
  int32_t Capacity;     // vertex slots in the block: 180, or 1 to 179 for a first block sized to its need
  int32_t Handed;       // slots handed out so far (each later one returns through the free list)
  sPLineVertex Vertices[kPLineVertexBufferCount];
};
static_assert(offsetof(sPLineVertexBuffer, Vertices) == 72, "a block is a header, two counts and its vertices");

// The polyline. All zero is an empty open polyline.
struct sPLine {
  uint8_t Closed = 0;              // 0 open, any other value closed
  LinkedList Vertices{};           // first and last vertex
  LinkedList Blocks{};             // the pool blocks owned by this polyline
  sPLineVertex *FreeList = nullptr;  // first free vertex; free vertices chain through Next

  sPLine() = default;

  // Appends a vertex (NewsPLineVertex) with these fields; the vertex, or null when none could be made.
  sPLineVertex *Add(double x, double y, double z, double bulge, int16_t tag1, int16_t tag2, void *userPointer);
  sPLineVertex *Add(double x, double y, double z, double bulge, int16_t tag1, void *userPointer);
  // The same from a point; null for a null point.
  sPLineVertex *Add(const sPoint *point, double bulge, int16_t tag1, int16_t tag2, void *userPointer);

  sPLineVertex *GetFirstVertex() const { return static_cast<sPLineVertex *>(Vertices.Head); }
  sPLineVertex *GetLastVertex() const { return static_cast<sPLineVertex *>(Vertices.Tail); }
  // Number of vertices.
  int32_t Vertexes() const;
  // True when first and last vertex differ (two vertices or more).
  bool IsALine() const;
  // True when any vertex, the last included, has a bulge other than 0.
  bool HasBulges() const;
  // False for fewer than two vertices and for exactly two vertices whose bulges are both 0 (even with
  // the closed flag set); otherwise true when the flag is set or first and last points are equal in
  // x, y and z.
  bool IsClosed() const;
  // True when the vertex is non-null and lies in this polyline's vertex list.
  bool VertexBelongs(const sPLineVertex *vertex) const;
  // Zeroes the record without freeing anything (for a copy that shares another polyline's vertices).
  void Zap() { *this = sPLine(); }
  // Frees the vertices and blocks (DropsPLineVertexList) and zeroes the record.
  void Drop();
};
static_assert(sizeof(sPLine) == 48, "sPLine is 48 bytes");
static_assert(offsetof(sPLine, Closed) == 0);
static_assert(offsetof(sPLine, Vertices) == 8);
static_assert(offsetof(sPLine, Blocks) == 24);
static_assert(offsetof(sPLine, FreeList) == 40);

// ---- Vertex pool -----------------------------------------------------------------------------------
// file and line tag a new pool block (AllocateMemory); they do not change behaviour.

// A new zeroed vertex appended at the end, its owner the polyline. Null for a null polyline, or when a
// pool block is needed and cannot be allocated (the polyline is then unchanged).
sPLineVertex *NewsPLineVertex(sPLine *polyline, const char *file, int32_t line);
// A new zeroed vertex placed right after the given vertex (null: at the front); null when none could be
// made.
sPLineVertex *NewsPLineInsertedVertex(sPLine *polyline, sPLineVertex *after, const char *file, int32_t line);
// A new vertex appended at the previous last point moved by distance along the direction angle
// (radians), with the previous last z; on an empty polyline it stays at (0, 0, 0).
sPLineVertex *NewsPLineVertexFromVector(sPLine *polyline, double distance, double angle, const char *file,
                                        int32_t line);
// Sizes a polyline's first pool block to the vertices it is about to take: when the polyline has no
// block yet, one is allocated with room for count of them (at most 180, so a count read from a file
// costs no more than an ordinary block); the vertices after those come from blocks of 180 as usual.
// Nothing when the polyline already has a block or count is below 1. 1; -1 for a null polyline or when
// the block cannot be allocated (the polyline is then unchanged).
int32_t ReservesPLineVertices(sPLine *polyline, int32_t count, const char *file, int32_t line);
// Unlinks the vertex onto its owner's free list; when the owner is then empty its blocks are freed and
// block list and free list cleared (the closed flag stays). 1, also for null.
int32_t DropsPLineVertex(sPLineVertex *vertex);
// Frees every pool block and zeroes every field: the standard way to empty or free a polyline. 1, also
// for null.
int32_t DropsPLineVertexList(sPLine *polyline);

// ---- Copying, joining and reversing ----------------------------------------------------------------
// A copy made by the append, prepend and join operations carries point and bulge only.

// Deep copy into a destination treated as holding nothing: it is zeroed, never released. Copies the
// closed flag and every vertex with point, bulge, tags, station and (when asked) user pointer. -1 for a
// null destination or when a pool block cannot be allocated (destination then empty); null source: 1,
// destination empty.
int32_t CopyListStructsPline(sPLine *destination, const sPLine *source, const char *file, int32_t line,
                             bool copyUserPointers);
// Copies the source's vertices from `from` (null: first) up to and including `to` (null: last) into the
// destination after dropping its vertices; when `to` does not follow `from` copying runs to the last
// vertex. The closed flag is copied also for a part. Fields as CopyListStructsPline. -1 for a null
// destination, a given vertex that does not belong to the source (a null or empty source owns none),
// or a failed allocation (destination then empty). Null source: 1, destination empty. Copying a
// polyline onto itself changes nothing (1).
int32_t CopysPline(sPLine *destination, const sPLine *source, const char *file, int32_t line,
                   bool copyUserPointers, const sPLineVertex *from, const sPLineVertex *to);
// Appends copies of every source vertex; reversed (reverse non-zero) the source is walked from its last
// vertex, each copy taking the negated bulge of the source vertex's predecessor and the copy of the
// source's first vertex bulge 0. The destination's closed flag stays. 1, also when nothing is done
// (same polyline, a null one, an empty source); -1 when a pool block cannot be allocated (destination
// unchanged).
int32_t AppendsPLine(sPLine *destination, const sPLine *source, uint8_t reverse);
// Appends copies of `from` (null: first) and its followers up to but not including `to` (null: last);
// when from and to are the same vertex it copies from there to the last vertex inclusive. -1 when the
// polylines are the same or either is null, the source is empty, a vertex does not belong to the
// source, `to` cannot be reached walking forwards from `from`, or a pool block cannot be allocated
// (destination unchanged in every -1 case).
int32_t AppendsPLineSection(sPLine *destination, const sPLine *source, const sPLineVertex *from,
                            const sPLineVertex *to);
// Inserts copies of all source vertices, in source order, in front of the destination's first vertex.
// 1, also when nothing is done (same, null, empty source); -1 on a failed allocation (unchanged).
int32_t PrependsPLine(sPLine *destination, const sPLine *source);
// AppendsPLine (forwards or reversed); with dropSource set and a source that had vertices, the source
// is emptied afterwards. 1, also when nothing is done; -1 on a failed allocation (both unchanged).
int32_t JoinsPLines(sPLine *destination, sPLine *source, int32_t reverse, int32_t dropSource);
// Reverses the vertex order in place: each new vertex takes the negated bulge of its old predecessor;
// the old first vertex takes the negated bulge of the old last one when the closed flag is set, else 0.
// Tags, user pointers and stations become 0. 1, also for null or empty; -1 on a failed allocation
// (unchanged).
int32_t ReversesPLine(sPLine *polyline);

// ---- Whole-polyline operations ---------------------------------------------------------------------

// Appends a circle as max(pointCount, 16) chord points from angle 0 anticlockwise (centre z, bulge 0);
// closed sets the closed flag, otherwise the first point is repeated at the end. The polyline is not
// emptied first. 1 (also for a null polyline or centre: nothing); -1 on a failed allocation
// (unchanged).
int32_t sPLineFromCircle(sPLine *polyline, const sPoint *centre, double radius, int32_t pointCount, bool closed);
// Transforms every vertex point in place by the current matrix; a mirror (MatrixMirrorsPlan) negates
// the bulges, so each arc still runs through its moved points. 1 (null polyline: nothing).
int32_t TransformsPLine(const sMatrix *matrix, sPLine *polyline);
// CRC-32 over the closed flag (32-bit little-endian) and each vertex's x, y, z and bulge (64-bit
// little-endian doubles); tags, user pointers and stations do not count. 0 for null.
uint32_t sPLineCRC(const sPLine *polyline);
// Writes one line per vertex: x, y, z ("%20.12f") and, unless pointsOnly, the bulge ("%16.12f"),
// separated by "," or (spaceSeparated) a blank, "." as decimal point whatever the locale. Appending
// adds "EndOfPolyline <n>", n counting such closings for the life of the module from 0; overwriting
// adds none. True after a complete write; false for a null or empty polyline, a null path, a file that
// cannot be opened or a failed write.
bool WritePolylineToFile(const sPLine *polyline, const char16_t *path, bool append, bool spaceSeparated,
                         bool pointsOnly);

// ---- Bulge and arc maths ---------------------------------------------------------------------------

// The bulge of the arc from start through mid to end into *bulge (0 first). Stays 0 when doIt is 0, a
// pointer is null, start and mid or mid and end coincide, or the arc is a full turn. Returns 1 always.
int32_t Calc3PointBulge(const sPoint *start, const sPoint *mid, const sPoint *end, int32_t doIt, double *bulge);
// Sets the vertex's bulge so its segment becomes the arc to end that continues the direction of arrival
// (+X for a first vertex). Bulge 0 when doIt is 0, end is null or end lies on the vertex; nothing for a
// null vertex. Returns 1 always.
int32_t CalcVertexBulge(sPLineVertex *vertex, int32_t doIt, const sPoint *end);
// *bulge = 0, then, when sense is non-zero, tan(theta / 4) of the arc about the centre from p0 to p1
// with theta = a0 - a1 -/+ 2 pi (a0, a1 the directions from the centre in [0, 2 pi); 0 when equal).
// Returns 1 always.
int32_t Calc2PointCentreBulge(const sPoint *p0, const sPoint *p1, const sPoint *centre, int32_t sense,
                              double *bulge);
// Centre and (radius non-null) positive radius of the arc segment vertex -> next with the vertex's
// bulge. -1 (nothing written) for a null vertex or a bulge of 0; else 1.
int32_t CalcArcCentre(const sPLineVertex *vertex, const sPLineVertex *next, sPoint *centre, double *radius);
// 2 atan(bulge): half the included angle of the vertex's arc, radians; 0 for null or straight.
double GetBulgeAngleFromVertex(const sPLineVertex *vertex);

// ---- Measures and nearest points -------------------------------------------------------------------
// The segment of the last vertex is the closing segment when the closed flag is set, none otherwise.

// Plan length of the vertex's segment (arc length for a bulge); 0 for null and for the last vertex of
// an open polyline.
double sPLineVertexLength(const sPLine *polyline, const sPLineVertex *vertex);
// Sum of the segment lengths from `from` (null: first) to the end, closing segment included; 0 for null
// or empty.
double sPLineLength(const sPLine *polyline, const sPLineVertex *from);
// The point at a distance along the vertex's (null: first) segment and the direction of travel there
// (radians, reduced to [-pi, pi]); the distance is not clamped. On an arc the point's z is 0, on a
// straight segment the vertex's z. The last vertex of an open polyline continues along the end tangent
// with extend set, else -1. -1 also for a null polyline or fewer than two vertices; every -1 writes
// (0, 0, 0) and 0 to the outputs given.
int32_t GetPointOnsPLineVertex(const sPLine *polyline, const sPLineVertex *vertex, double distance, int32_t extend,
                               sPoint *point, double *direction);
// GetPointOnsPLineVertex at half the segment's length, without extension; -1 (outputs untouched) for a
// null polyline or fewer than two vertices.
int32_t GetMidPointOnsPLineVertex(const sPLine *polyline, const sPLineVertex *vertex, sPoint *point,
                                  double *direction);
// The point at `distance` along the polyline (backwards when negative) from the point at startOffset on
// the vertex's (null: first) segment. vertexOut and segmentDistanceOut receive the vertex whose segment
// holds the point and the distance along it; off the start they are null and the negative remainder
// (the point lies on the first segment's extension, result 1), off the end null and the remainder
// (beyond an open end only with extend, else -1; a closed polyline continues along its closing
// segment). -1 for a null point out, fewer than two vertices or no start vertex. `unused` is ignored.
int32_t GetPointAlongOnsPLine(sPLine *polyline, sPLineVertex *vertex, double startOffset, int32_t extend,
                              int32_t unused, double distance, sPLineVertex **vertexOut,
                              double *segmentDistanceOut, sPoint *point, double *direction);
// Rebuilds the destination drawing polyline's sPLine as the part of the source's between the distance
// toStart (from startOffset on the vertex's segment) and toStart + length, arcs kept as arcs. The
// destination is emptied first. -1 for a null entity, an empty source or length <= 0; a failed point
// search returns its result. endVertex and endSegmentDistance (may be null) receive where the part
// ends.
int32_t GetSubDwgPLine(DwgEntityPLine *source, sPLineVertex *vertex, double startOffset, double toStart,
                       double length, sPLineVertex **endVertex, double *endSegmentDistance,
                       DwgEntityPLine *destination);
// The nearest point of the polyline to the point, in plan: its point, plan distance, the start vertex of
// the segment holding it (or the vertex itself), the distance along from the first vertex and the
// direction of travel there (not reduced). Every out may be null. Equally near vertices give the later
// one. -1 (outputs untouched) for a null or empty polyline or a null or non-finite point; else 1.
int32_t MinDistanceTosPLine(const sPLine *polyline, const sPoint *point, sPoint *nearest, double *distance,
                            sPLineVertex **vertex, double *along, double *direction);
// The same search over the segments from start up to end (null: to the last vertex); the closed flag is
// ignored. Bulges within 1e-4 of 0 count as straight. -1 for a null start vertex or a null or non-finite
// point; else 1.
int32_t MinDistanceTosPLineBetweenVertex(sPLineVertex *start, sPLineVertex *end, const sPoint *point,
                                         sPoint *nearest, double *distance, sPLineVertex **vertex, double *along,
                                         double *direction);
// The vertex nearer to the point in plan (a when equally near); the other when one is null; null for a
// null point.
sPLineVertex *NearersPLineVertex(const sPoint *point, sPLineVertex *a, sPLineVertex *b);
// 1 when the polyline passes within tolerance of the point (along, may be null, receives the distance
// along); otherwise -1.
int32_t PointIsOnsPLine(const sPLine *polyline, const sPoint *point, double tolerance, double *along);

// ---- Shape operations ------------------------------------------------------------------------------

// Direction (radians, [-pi, pi]) of the mitre normal at the vertex: the LEFT normal of the mean plan
// direction of travel through it, bulges ignored. halfDeflection (may be null) receives half the turn
// at the vertex, 0 without both neighbours. 0 for a null vertex.
double sPLineVertexBisectorAngle(const sPLineVertex *previous, const sPLineVertex *vertex,
                                 const sPLineVertex *next, double *halfDeflection);
// Moves every vertex along its mitre normal so that the segments lie `offset` to the LEFT of travel;
// bulges are kept. The destination may be the source. 1 (also when either is null: nothing); -1 on a
// failed allocation (in place: unchanged; otherwise the destination is empty).
int32_t OffsetsPLine(sPLine *destination, const sPLine *source, double offset);
// Replaces every arc by straight chords of at most maxArcLength of arc each; the closing segment of a
// closed polyline stays an arc. The destination may be the source. 1 (nothing for a null polyline, an
// empty source or maxArcLength <= 0); -1 on a failed allocation (as OffsetsPLine).
int32_t sPLineRemoveBulges(const sPLine *source, sPLine *destination, double maxArcLength);
