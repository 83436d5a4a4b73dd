/*
** Variable offsets: the offset of a section of a polyline whose distance changes linearly with the
** length along it between vertices the caller names, with fillets at chosen offset corners. The
** junction modules build kerbs and islands that widen along an arm with it; the host modules reach
** CreateVariableOffsetsPline through drawing-model slot 5728. Owns the caller's table element
** sPlineVariableOffsetPoint (a host layout: 32 bytes) and the working record cPLineVariableOffset,
** which lives for one call together with the walk's loop pairs and fillet markers.
**
** Surprising on purpose:
**   - Sign as in the constant offset: a positive offset lies to the RIGHT of the direction of travel.
**   - Both segments meeting at a corner are offset by the distance of the corner vertex; an arc over a
**     half circle becomes chord points (one per tenth of a radian, kArcChordAngle, in every drawing unit)
**     whose distance changes step by step.
**   - The table may come in any order, but the fillet-made flags are written back in polyline order to
**     the elements with a radius > 0 in table order: only a table in polyline order gets them on the
**     right elements.
**   - The second flag of CreateVariableOffsetsPline has no effect; fillets are applied also after a
**     false result, to the partial offset.
**   - The walk, its ring handling and its loop cuts are the constant offset's (WalkOffsetsPLine): a
**     closed source is offset as a closed ring when the table runs from its first to its last vertex,
**     and as an open section otherwise.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTERMAP.h"
#include "general/GEN_POINTS.h"

#include <cstddef>
#include <cstdint>

// One element of the caller's table.
struct sPlineVariableOffsetPoint {
  sPLineVertex *Vertex;  // a vertex of the source polyline
  double Offset;         // offset at that vertex, positive to the right of travel
  double FilletRadius;   // > 0: fillet the offset corner at this vertex with this radius
  uint8_t FilletMade;    // written back: 1 when that fillet was made, else 0
};
static_assert(sizeof(sPlineVariableOffsetPoint) == 32, "the host modules pass this table: 32 bytes an element");
static_assert(offsetof(sPlineVariableOffsetPoint, Offset) == 8);
static_assert(offsetof(sPlineVariableOffsetPoint, FilletRadius) == 16);
static_assert(offsetof(sPlineVariableOffsetPoint, FilletMade) == 24);

// The function type of drawing-model slot 5728 (CreateVariableOffsetsPline).
typedef bool (*CreateVariableOffsetsPlineFunction)(sPLine *output, const sPLine *source,
                                                   sPlineVariableOffsetPoint *table, int32_t count,
                                                   bool removeLoops, bool unused);

// Builds into the output the offset of the source from the first to the last table vertex (in
// polyline order), the distance interpolated by length between table vertices, then fillets the
// corners of the elements with a radius and writes their made flags back. A table from the first to the
// last vertex of a closed source gives a closed ring (the distance along the closing segment running
// from the last vertex's to the first's); any other section of it is open. False, the output
// untouched, for a null output, source or table or count < 2. Otherwise the output is emptied first;
// false with an empty output for a table vertex missing from the source or given twice, or zero length
// between consecutive table vertices; false with the partial offset for a corner, arc or ring that
// cannot be formed; true otherwise. `unused` has no effect.
bool CreateVariableOffsetsPline(sPLine *output, const sPLine *source, sPlineVariableOffsetPoint *table,
                                int32_t count, bool removeLoops, bool unused);

// The working record of one variable offset: the table sorted along the source and the offset of every
// source vertex from the first to the last table vertex. Releases what it made when it goes.
class cPLineVariableOffset {
 public:
  struct SortedElement {
    sPLineVertex *Vertex;
    double Offset;
    double FilletRadius;
  };
  // A corner to fillet once the offset is made: the output vertex, the radius, and whether it was made.
  struct FilletMarker {
    sPLineVertex *Vertex;
    double Radius;
    bool Made;
  };

  // Sorts the table along the source, counts the distinct vertices from the first to the last table
  // vertex and makes the offset map for them (5 buckets a distinct vertex). Needs a source, a table and
  // count >= 2; otherwise the record stays empty (SortTable false).
  cPLineVariableOffset(const sPLine *source, const sPlineVariableOffsetPoint *table, int32_t count,
                       bool removeLoops);
  ~cPLineVariableOffset();
  cPLineVariableOffset(const cPLineVariableOffset &) = delete;
  cPLineVariableOffset &operator=(const cPLineVariableOffset &) = delete;

  // True when every table vertex was found in the source exactly once.
  bool SortTable() const { return SortedValid; }
  // Fills the offset map: the table's offsets at their vertices and, between consecutive table
  // vertices, offsets interpolated by the length along the source. False when an insertion fails, two
  // consecutive table vertices have no length between them, or the table is not valid.
  bool AssignOffsets();
  // The offset mapped for the vertex; 0 for a vertex not in the map.
  double GetOffset(const sPLineVertex *vertex) const;
  // The first, last or indexed vertex of the sorted table when it belongs to the source, else null.
  sPLineVertex *FirstVertex() const;
  sPLineVertex *LastVertex() const;
  sPLineVertex *GetTableVertex(int32_t index) const;
  // The bulge of the offset of the arc v -> w (at most a half circle) from s to e: through the point of
  // the source arc's circle on the chord's perpendicular bisector, moved out by the mean of |offset(v)|
  // and |offset(w)| when (offset(v) + offset(w)) x bulge >= 0, else in. False for an arc over a half
  // circle with different end offsets, no circle or no such point.
  bool ArcBulge(const sPLineVertex *v, const sPLineVertex *w, const sPoint &s, const sPoint &e, double *bulge) const;
  // Appends to the output chord points (z 0) of the offset of the arc v -> w, one per kArcChordAngle
  // at the centre from the projection of s towards that of e, the offset running from offset(v) to
  // offset(w); *added receives their number (0 when the arc turns by less than that angle). False for a straight segment, no
  // circle, a point that cannot be projected or a vertex that cannot be made.
  bool AddArcPoints(const sPLineVertex *v, const sPLineVertex *w, const sPoint &s, const sPoint &e, sPLine *output,
                    int32_t *added) const;
  // Fillets each marked corner still in the output (FilletsPLineCornerNearVertex) and sets its made flag.
  void ApplyFillets(sPLine *output, FilletMarker *markers, int32_t markerCount) const;

  const sPLine *Source;
  const sPlineVariableOffsetPoint *Table;
  int32_t Count;
  bool RemoveLoops;
  int32_t DistinctCount = 0;
  sPointerMap Offsets;
  SortedElement *Sorted = nullptr;
  bool SortedValid = false;
};
