/*
** Test helper of the junction polyline toolbox tests: a polyline owned for one test, made from points,
** with indexed vertex access and its x values.
*/
#pragma once
#include "dwg/DWG_pline.h"

#include <initializer_list>
#include <vector>

inline std::vector<sPoint> PolylinePoints(const sPLine &polyline) {
  std::vector<sPoint> out;
  for (const sPLineVertex *v = polyline.GetFirstVertex(); v; v = v->Next) out.push_back(v->Point);
  return out;
}

struct OwnedPLine {
  sPLine line;
  OwnedPLine() = default;
  OwnedPLine(std::initializer_list<sPoint> points) {
    for (const sPoint &p : points) line.Add(p.x, p.y, p.z, 0.0, 0, nullptr);
  }
  OwnedPLine(const OwnedPLine &) = delete;
  OwnedPLine &operator=(const OwnedPLine &) = delete;
  ~OwnedPLine() { DropsPLineVertexList(&line); }
  sPLineVertex *At(int32_t i) const {
    sPLineVertex *v = line.GetFirstVertex();
    while (i-- > 0 && v) v = v->Next;
    return v;
  }
  std::vector<sPoint> Points() const { return PolylinePoints(line); }
  std::vector<double> Xs() const {
    std::vector<double> out;
    for (const sPoint &p : Points()) out.push_back(p.x);
    return out;
  }
};
