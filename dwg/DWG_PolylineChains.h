/*
** Joining a list of drawing polylines whose ends meet into chains: each chain of polylines touching end
** to start (and, when reversal is allowed, end to end or start to start) becomes one polyline, the
** first of the chain, and the others leave the list. The civil-edition interop assembles corridor
** feature lines extracted piece by piece with it. Owns the working records PolylineChainEntry and
** PolylineChainCell and the one-call object cPolylineChainer.
**
** Surprising on purpose:
**   - Ends meet when |dx| < t and |dy| < t, strictly: ends exactly one tolerance apart do not meet.
**   - The joint point of two linked polylines is the head's end point: the absorbed polyline's own first
**     point (and its z) is dropped, and that vertex's bulge moves onto the head's last vertex.
**   - Links are found through at most 18 cells of entries with plan boxes of their end points; boxes
**     are compared without the tolerance, so ends across a cell edge only meet when the boxes touch.
**   - Polylines linked into a ring have no chain start: they stay unmerged unless the preferred
**     polyline lies in the ring, which then heads it.
*/
#pragma once
#include "dwg/DWG_DWGENTS.h"
#include "general/GEN_POINTS.h"
#include "inc/StructHeader.h"

#include <cstdint>

// One list record of the join, in list order.
struct PolylineChainEntry {
  DwgEntityPLine *Polyline;     // the list record
  sPoint Start;                 // its polyline's first point (origin when it has no vertex)
  sPoint End;                   // its polyline's last point (origin when it has no vertex)
  int32_t Predecessor;          // entry joined at this polyline's start; -1 for none
  uint8_t PredecessorReversed;  // 1 when that link is start to start
  int32_t Successor;            // entry joined at this polyline's end; -1 for none
  uint8_t SuccessorReversed;    // 1 when that link is end to end
  uint8_t Merged;               // taken into a chain
  uint8_t Reached;              // linked, directly or through others, from the preferred polyline
};

// A run of consecutive entries with the plan box (x and y) of their end points. Neighbouring cells share
// their boundary entry.
struct PolylineChainCell {
  int32_t First;  // first entry index
  int32_t Last;   // last entry index
  sPoint Min;     // minimum corner
  sPoint Max;     // maximum corner
};

// The most cells the entries are grouped into.
inline constexpr int32_t kPolylineChainCellCount = 18;

// The working object of one join over a list of DwgEntityPLine records. It owns its entry array (and a
// visit mark per entry) and frees them when it goes; it never frees list records.
class cPolylineChainer {
 public:
  // Takes the list (may be null) and counts it; the entries are made by BuildEntries.
  explicit cPolylineChainer(LinkedList *list);
  ~cPolylineChainer();
  cPolylineChainer(const cPolylineChainer &) = delete;
  cPolylineChainer &operator=(const cPolylineChainer &) = delete;

  // The entry array: one zeroed entry per list record in list order with its end points, links -1.
  // Null for an empty or null list or a failed allocation. Replaces an array built before.
  PolylineChainEntry *BuildEntries();
  // Groups the entries into cells of groupSize (see FindLinks), at most maxCells; the number made (0
  // without entries or room).
  int32_t BuildCells(int32_t groupSize, PolylineChainCell *cells, int32_t maxCells);
  // Widens the cell's plan box by the polyline's first and last points (the origin for a polyline
  // without vertices).
  static void GrowCellBox(const DwgEntityPLine *polyline, PolylineChainCell *cell);
  // Sets the entries' links: ends meeting within the tolerance (strictly, in x and in y), reversed links
  // only when allowed; with a preferred polyline the links reached from it take precedence. True when
  // any pair of cells was compared.
  bool FindLinks(double tolerance, bool allowReversal, const DwgEntityPLine *preferred);
  // Index of the entry heading the chain that holds the polyline (walking back along the links); -1
  // when no entry holds it. A ring comes back to the polyline's own entry, which then heads it.
  int32_t FindChainHead(const DwgEntityPLine *polyline);
  // The same from an entry index; -1 for an index out of range.
  int32_t FindChainHead(int32_t index);
  // Joins the chain walked from entry k (reversed first when startReversed) into k's polyline, unlinking
  // the absorbed records from the list (not freeing them). The number joined; when 0, k is left
  // unmerged and as it was, so that the other direction can be tried. 0 for an entry already merged.
  int32_t MergeChain(int32_t k, bool startReversed);
  // Merges every chain that starts in the given direction (backward: chains that end at an entry
  // without successor, walked backwards).
  void MergeAllChains(bool backward);
  // The next chain start after the index (-1: from entry 0), or -1 when there is none.
  int32_t FindNextChainStart(int32_t after, bool backward) const;
  // The whole join; the number of records absorbed (list length before minus after). 0 without entries
  // or for tolerance <= 0.
  int32_t Join(double tolerance, bool allowReversal, bool backwardPass, const DwgEntityPLine *preferred);

  // Records in the list now.
  int32_t ListCount() const;
  // The number of entries (list length when the object was made).
  int32_t EntryCount() const { return Count; }
  // The entry, or null out of range.
  const PolylineChainEntry *Entry(int32_t index) const;
  // An entry's start or end point as found by BuildEntries; the origin out of range.
  sPoint StartPoint(int32_t index) const;
  sPoint EndPoint(int32_t index) const;

 private:
  int32_t IndexOf(const DwgEntityPLine *polyline) const;
  // Starts a new walk: entries visited by an earlier walk count as unvisited again.
  void NewWalk();
  // Marks the entry visited in this walk; false when it already was.
  bool Visit(int32_t index);
  // Appends entry index's polyline to the head's at the joint; false (nothing changed) on a failed
  // allocation.
  bool AbsorbInto(DwgEntityPLine *head, int32_t index);

  LinkedList *List = nullptr;
  int32_t Count = 0;
  PolylineChainEntry *Entries = nullptr;
  uint32_t *Visits = nullptr;  // per entry, the walk that last visited it
  uint32_t Walk = 0;
};

// Joins the DwgEntityPLine records of the list whose ends meet within the tolerance (drawing units) into
// chains; reversed joins (end to end, start to start) only with allowReversal, which also runs the
// backward pass. The preferred polyline (may be null) has its chain merged first and its links win.
// Each absorbed record leaves the list and is freed (its polyline dropped, then the record), except the
// preferred one, which the caller holds: it is only unlinked. Returns the number absorbed (list length
// before minus after); 0 for a null list, tolerance <= 0, an empty list or a failed allocation (nothing
// changed). Drawing-model slot 5712.
int32_t IntegratePolylinesList(LinkedList *list, double tolerance, bool allowReversal, DwgEntityPLine *preferred);
