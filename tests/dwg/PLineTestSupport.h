// Polylines for the polyline tests: built from (x, y, z, bulge) rows and dropped when the test ends.
#pragma once
#include "clay/CLAY_LIST.h"
#include "dwg/DWG_pline.h"
#include "tests/general/GeometryExpect.h"

#include <initializer_list>
#include <vector>

// Builds polylines from literal rows, reads them back as rows and compares the two, so that a test
// can state a polyline as a small table. A TestPLine appends its rows in order to the sPLine base
// and drops the vertices in its destructor. RowsOf follows the Next chain to collect them again,
// and SameRows reports the first vertex that differs. A Row holds position and bulge, so the
// remaining arguments of Add take no part in the comparison.
struct Row {
  double x, y, z, bulge;
};

inline std::vector<Row> RowsOf(const sPLine &pl) {
  std::vector<Row> rows;
  for (const sPLineVertex *v = pl.GetFirstVertex(); v; v = v->Next)
    rows.push_back(Row{v->Point.x, v->Point.y, v->Point.z, v->Bulge});
  return rows;
}

// An sPLine that frees its pool when it goes out of scope (the engine's record has no destructor).
struct TestPLine : sPLine {
  TestPLine() = default;
  explicit TestPLine(std::initializer_list<Row> rows, bool closed = false) {
    for (const Row &r : rows) Add(r.x, r.y, r.z, r.bulge, 0, 0, nullptr);
    Closed = closed ? 1 : 0;
  }
  // A memberwise copy could leave two objects dropping the same vertices, so copying is ruled out.
  TestPLine(const TestPLine &) = delete;
  TestPLine &operator=(const TestPLine &) = delete;
  ~TestPLine() { Drop(); }

  // Counts from 0 and gives null past the last vertex; a negative index gives the first vertex.
  sPLineVertex *At(int index) const {
    sPLineVertex *v = GetFirstVertex();
    while (v && index-- > 0) v = v->Next;
    return v;
  }
  std::vector<Row> Rows() const { return RowsOf(*this); }
};

inline int32_t BlockCount(const sPLine &pl) { return CountLListElements(&pl.Blocks); }

inline ::testing::AssertionResult SameRows(const std::vector<Row> &got, std::initializer_list<Row> expected,
                                           double tol = 1e-9) {
  // Equal sizes are settled first, so got[i] stays in range below.
  if (got.size() != expected.size())
    return ::testing::AssertionFailure() << got.size() << " vertices, expected " << expected.size();
  size_t i = 0;
  for (const Row &e : expected) {
    const Row &g = got[i];
    if (std::fabs(g.x - e.x) > tol || std::fabs(g.y - e.y) > tol || std::fabs(g.z - e.z) > tol ||
        std::fabs(g.bulge - e.bulge) > tol)
      return ::testing::AssertionFailure() << "vertex " << i << " is (" << g.x << ", " << g.y << ", " << g.z << ", "
                                           << g.bulge << "), expected (" << e.x << ", " << e.y << ", " << e.z << ", "
                                           << e.bulge << ")";
    ++i;
  }
  return ::testing::AssertionSuccess();
}
