/*
** Joining drawing polylines into chains (see DWG_PolylineChains.h). The entry array and the visit marks
** are plain heap blocks made and freed within one call; the list records belong to the caller until
** IntegratePolylinesList frees the ones it absorbed.
*/
#include "dwg/DWG_PolylineChains.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"

#include <cfloat>
#include <cstdlib>

namespace {

// Ends meet when both plan differences are strictly below the tolerance.
bool EndsMeet(const sPoint &a, const sPoint &b, double tolerance) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  return dx < tolerance && -dx < tolerance && dy < tolerance && -dy < tolerance;
}

// Closed intervals in x and y: boxes that only touch overlap.
bool CellBoxesOverlap(const PolylineChainCell &a, const PolylineChainCell &b) {
  return a.Min.x <= b.Max.x && b.Min.x <= a.Max.x && a.Min.y <= b.Max.y && b.Min.y <= a.Max.y;
}

sPoint FirstPoint(const DwgEntityPLine *polyline) {
  const sPLineVertex *v = polyline ? polyline->PLine.GetFirstVertex() : nullptr;
  return v ? v->Point : sPoint{0.0, 0.0, 0.0};
}

sPoint LastPoint(const DwgEntityPLine *polyline) {
  const sPLineVertex *v = polyline ? polyline->PLine.GetLastVertex() : nullptr;
  return v ? v->Point : sPoint{0.0, 0.0, 0.0};
}

void GrowBox(PolylineChainCell *cell, const sPoint &p) {
  if (p.x < cell->Min.x) cell->Min.x = p.x;
  if (p.y < cell->Min.y) cell->Min.y = p.y;
  if (p.x > cell->Max.x) cell->Max.x = p.x;
  if (p.y > cell->Max.y) cell->Max.y = p.y;
}

}  // namespace

cPolylineChainer::cPolylineChainer(LinkedList *list) : List(list), Count(CountLListElements(list)) {}

cPolylineChainer::~cPolylineChainer() {
  std::free(Entries);
  std::free(Visits);
}

PolylineChainEntry *cPolylineChainer::BuildEntries() {
  std::free(Entries);
  std::free(Visits);
  Entries = nullptr;
  Visits = nullptr;
  Walk = 0;
  if (!List || Count < 1) return nullptr;
  Entries = static_cast<PolylineChainEntry *>(std::calloc(size_t(Count), sizeof(PolylineChainEntry)));
  Visits = static_cast<uint32_t *>(std::calloc(size_t(Count), sizeof(uint32_t)));
  if (!Entries || !Visits) {
    std::free(Entries);
    std::free(Visits);
    Entries = nullptr;
    Visits = nullptr;
    return nullptr;
  }
  int32_t i = 0;
  for (void *r = List->Head; r && i < Count; r = RecordHeader(r)->Next, ++i) {
    PolylineChainEntry &e = Entries[i];
    e.Polyline = static_cast<DwgEntityPLine *>(r);
    e.Start = FirstPoint(e.Polyline);
    e.End = LastPoint(e.Polyline);
    e.Predecessor = -1;
    e.Successor = -1;
  }
  return Entries;
}

void cPolylineChainer::GrowCellBox(const DwgEntityPLine *polyline, PolylineChainCell *cell) {
  if (!cell) return;
  GrowBox(cell, FirstPoint(polyline));
  GrowBox(cell, LastPoint(polyline));
}

int32_t cPolylineChainer::BuildCells(int32_t groupSize, PolylineChainCell *cells, int32_t maxCells) {
  if (!Entries || !cells || maxCells < 1 || Count < 1) return 0;
  if (groupSize < 1) groupSize = Count;
  auto open = [&](int32_t cell, int32_t first) {
    cells[cell].First = first;
    cells[cell].Last = first;
    cells[cell].Min = sPoint{DBL_MAX, DBL_MAX, 0.0};
    cells[cell].Max = sPoint{-DBL_MAX, -DBL_MAX, 0.0};
  };
  int32_t made = 1;
  open(0, 0);
  for (int32_t i = 0; i < Count; ++i) {
    PolylineChainCell *cell = &cells[made - 1];
    GrowCellBox(Entries[i].Polyline, cell);
    cell->Last = i;
    // The last cell takes all the rest once no more cells may begin: with n / 16 entries per cell, 18
    // cells do not always reach the end of the list.
    if (i != 0 && i % groupSize == 0 && made < maxCells) {
      open(made, i);
      GrowCellBox(Entries[i].Polyline, &cells[made]);
      ++made;
    }
  }
  return made;
}

bool cPolylineChainer::FindLinks(double tolerance, bool allowReversal, const DwgEntityPLine *preferred) {
  if (!Entries || Count < 1) return false;
  int32_t g = Count < 50 ? Count / 4 : Count / 16;
  if (g < 2) g = Count;
  PolylineChainCell cells[kPolylineChainCellCount];
  const int32_t cellCount = BuildCells(g, cells, kPolylineChainCellCount);

  if (preferred)
    for (int32_t i = 0; i < Count; ++i)
      if (Entries[i].Polyline == preferred) Entries[i].Reached = 1;

  // Sets one end's link by the rules of the preferred polyline, or overwrites without one.
  auto take = [&](int32_t i, int32_t j, int32_t &link, uint8_t &linkReversed, bool reversed) {
    if (preferred) {
      if (Entries[i].Reached) {
        if (link >= 0 && !(!reversed && linkReversed)) return;
        Entries[j].Reached = 1;
      } else if (link >= 0) {
        return;
      }
    }
    link = j;
    linkReversed = reversed ? 1 : 0;
  };

  bool compared = false;
  for (int32_t a = 0; a < cellCount; ++a) {
    for (int32_t b = 0; b < cellCount; ++b) {
      if (!CellBoxesOverlap(cells[a], cells[b])) continue;
      compared = true;
      for (int32_t i = cells[a].First; i <= cells[a].Last; ++i) {
        for (int32_t j = cells[b].First; j <= cells[b].Last; ++j) {
          if (i == j) continue;
          PolylineChainEntry &ei = Entries[i];
          const PolylineChainEntry &ej = Entries[j];
          if (EndsMeet(ei.Start, ej.End, tolerance))
            take(i, j, ei.Predecessor, ei.PredecessorReversed, false);
          else if (EndsMeet(ei.End, ej.Start, tolerance))
            take(i, j, ei.Successor, ei.SuccessorReversed, false);
          else if (allowReversal && EndsMeet(ei.Start, ej.Start, tolerance))
            take(i, j, ei.Predecessor, ei.PredecessorReversed, true);
          else if (allowReversal && EndsMeet(ei.End, ej.End, tolerance))
            take(i, j, ei.Successor, ei.SuccessorReversed, true);
        }
      }
    }
  }
  return compared;
}

void cPolylineChainer::NewWalk() {
  if (++Walk == 0) {  // the marks wrapped: clear them once
    for (int32_t i = 0; i < Count; ++i) Visits[i] = 0;
    Walk = 1;
  }
}

bool cPolylineChainer::Visit(int32_t index) {
  if (Visits[index] == Walk) return false;
  Visits[index] = Walk;
  return true;
}

int32_t cPolylineChainer::IndexOf(const DwgEntityPLine *polyline) const {
  if (!Entries || !polyline) return -1;
  for (int32_t i = 0; i < Count; ++i)
    if (Entries[i].Polyline == polyline) return i;
  return -1;
}

int32_t cPolylineChainer::FindChainHead(const DwgEntityPLine *polyline) { return FindChainHead(IndexOf(polyline)); }

int32_t cPolylineChainer::FindChainHead(int32_t index) {
  if (!Entries || index < 0 || index >= Count) return -1;
  NewWalk();
  Visit(index);
  int32_t current = index;
  bool reversed = false;
  for (;;) {
    const PolylineChainEntry &e = Entries[current];
    int32_t next;
    if (!reversed) {
      next = e.Predecessor;
      reversed = e.PredecessorReversed != 0;
    } else {
      next = e.Successor;
      reversed = e.SuccessorReversed == 0;
    }
    if (next < 0) return current;
    // Back at an entry already walked: a ring (or a loop of one-sided links). The entry the search
    // started from heads it.
    if (!Visit(next)) return index;
    current = next;
  }
}

bool cPolylineChainer::AbsorbInto(DwgEntityPLine *head, int32_t index) {
  DwgEntityPLine *record = Entries[index].Polyline;
  sPLine *target = &head->PLine;
  sPLine *source = &record->PLine;
  sPLineVertex *oldLast = target->GetLastVertex();
  // Appending first keeps both polylines whole when the copy cannot be allocated.
  if (JoinsPLines(target, source, 0, 0) != 1) return false;
  sPLineVertex *joint = oldLast ? oldLast->Next : target->GetFirstVertex();
  if (joint) {
    if (joint->Bulge != 0.0 && oldLast) oldLast->Bulge = joint->Bulge;
    DropsPLineVertex(joint);
  }
  DropsPLineVertex(source->GetFirstVertex());
  RemoveFromList(record);
  return true;
}

int32_t cPolylineChainer::MergeChain(int32_t k, bool startReversed) {
  // An entry already taken into a chain cannot head another one.
  if (!Entries || k < 0 || k >= Count || Entries[k].Merged) return 0;
  DwgEntityPLine *head = Entries[k].Polyline;
  bool headReversed = false;
  int32_t joined = 0;
  NewWalk();
  int32_t current = k;
  bool reversed = startReversed;
  Visit(k);
  for (;;) {
    PolylineChainEntry &e = Entries[current];
    if (!e.Merged) {
      // A failed allocation stops the chain here; what was joined so far stays joined and nothing is
      // lost.
      if (reversed && ReversesPLine(&e.Polyline->PLine) != 1) break;
      if (current != k && !AbsorbInto(head, current)) {
        if (reversed) ReversesPLine(&e.Polyline->PLine);
        break;
      }
      e.Merged = 1;
      if (current == k) headReversed = reversed;
      else ++joined;
    }
    int32_t next;
    if (!reversed) {
      next = e.Successor;
      reversed = e.SuccessorReversed != 0;
    } else {
      next = e.Predecessor;
      reversed = e.PredecessorReversed == 0;
    }
    if (next < 0 || !Visit(next)) break;
    current = next;
  }
  if (joined == 0) {
    Entries[k].Merged = 0;
    // A head that joined nothing is put back as it was: turning the caller's lone polyline round for
    // no join would change it for nothing.
    if (headReversed) ReversesPLine(&head->PLine);
  }
  return joined;
}

int32_t cPolylineChainer::FindNextChainStart(int32_t after, bool backward) const {
  if (!Entries) return -1;
  for (int32_t i = after < 0 ? 0 : after + 1; i < Count; ++i) {
    const PolylineChainEntry &e = Entries[i];
    if (e.Merged) continue;
    if (!backward) {
      if (e.Predecessor < 0 && e.Successor >= 0 && !Entries[e.Successor].Merged) return i;
    } else {
      if (e.Predecessor >= 0 && e.Successor < 0 && !Entries[e.Predecessor].Merged) return i;
    }
  }
  return -1;
}

void cPolylineChainer::MergeAllChains(bool backward) {
  int32_t start = -1;
  while ((start = FindNextChainStart(start, backward)) >= 0) MergeChain(start, backward);
}

int32_t cPolylineChainer::Join(double tolerance, bool allowReversal, bool backwardPass,
                               const DwgEntityPLine *preferred) {
  if (!Entries || Count < 1 || !(tolerance > 0.0)) return 0;
  if (FindLinks(tolerance, allowReversal, preferred)) {
    if (preferred) {
      const int32_t k = FindChainHead(preferred);
      if (k >= 0 && MergeChain(k, false) == 0) MergeChain(k, true);
    }
    MergeAllChains(false);
    if (backwardPass) MergeAllChains(true);
  }
  return Count - ListCount();
}

int32_t cPolylineChainer::ListCount() const { return CountLListElements(List); }

const PolylineChainEntry *cPolylineChainer::Entry(int32_t index) const {
  return Entries && index >= 0 && index < Count ? &Entries[index] : nullptr;
}

sPoint cPolylineChainer::StartPoint(int32_t index) const {
  const PolylineChainEntry *e = Entry(index);
  return e ? e->Start : sPoint{0.0, 0.0, 0.0};
}

sPoint cPolylineChainer::EndPoint(int32_t index) const {
  const PolylineChainEntry *e = Entry(index);
  return e ? e->End : sPoint{0.0, 0.0, 0.0};
}

int32_t IntegratePolylinesList(LinkedList *list, double tolerance, bool allowReversal, DwgEntityPLine *preferred) {
  if (!list || !(tolerance > 0.0)) return 0;
  cPolylineChainer chainer(list);
  if (chainer.EntryCount() < 1 || !chainer.BuildEntries()) return 0;
  const int32_t absorbed = chainer.Join(tolerance, allowReversal, allowReversal, preferred);
  // The absorbed records are out of the list, so no caller can find them any more: free them here. The
  // preferred polyline is the caller's own handle and is only unlinked.
  for (int32_t i = 0; i < chainer.EntryCount(); ++i) {
    DwgEntityPLine *record = chainer.Entry(i)->Polyline;
    if (record == preferred || RecordHeader(record)->OwnerList == list) continue;
    DropsPLineVertexList(&record->PLine);
    ReleaseMemory(record, __FILE__, __LINE__);
  }
  return absorbed;
}
