/*
** What the polyline benchmarks share: a polyline that frees its pool when it goes out of scope (the
** engine's record has no destructor of its own).
*/
#pragma once
#include "dwg/DWG_pline.h"

struct OwnedPLine : sPLine {
  OwnedPLine() = default;
  OwnedPLine(const OwnedPLine &) = delete;
  OwnedPLine &operator=(const OwnedPLine &) = delete;
  ~OwnedPLine() { Drop(); }
};
