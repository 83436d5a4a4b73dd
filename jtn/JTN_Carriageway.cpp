/*
** The carriageway of a roundabout and the checks of lines and driven paths against it (see
** JTN_Carriageway.h). Units: database units; C the junction centre.
*/
#include "jtn/JTN_Carriageway.h"

#include "clay/CLAY_LIST.h"
#include "db/DB_HostInterface.h"
#include "db/DB_WarningSymbols.h"
#include "drv/DRV_CROSSINGS.h"
#include "drv/DRV_CorridorDrive.h"
#include "drv/DRV_PATH.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_PLANE.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"

#include <algorithm>
#include <cmath>

namespace {

double Plan(const sPoint &a, const sPoint &b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The line's points with each bulged segment sampled at about step along its arc.
void AppendSampled(sPLine *out, const sPLine &line, double step) {
  for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) {
    out->Add(&v->Point, 0.0, 0, 0, nullptr);
    if (!v->Next || v->Bulge == 0.0) continue;
    const sPoint p = v->Point, q = v->Next->Point;
    const double chord = Plan(p, q), b = v->Bulge, sweep = 4.0 * std::atan(b);
    if (!(chord > 0.0)) continue;
    const double toCentre = chord / 2.0 * (1.0 - b * b) / (2.0 * b);
    const double ux = (q.x - p.x) / chord, uy = (q.y - p.y) / chord;
    const sPoint centre{(p.x + q.x) / 2.0 - uy * toCentre, (p.y + q.y) / 2.0 + ux * toCentre, 0.0};
    const double r = Plan(centre, p), a0 = std::atan2(p.y - centre.y, p.x - centre.x);
    const int32_t n = std::clamp(int32_t(std::fabs(sweep) * r / step), 1, 1000);
    for (int32_t i = 1; i < n; ++i) {
      const double a = a0 + sweep * i / n;
      out->Add(centre.x + r * std::cos(a), centre.y + r * std::sin(a), 0.0, 0.0, 0, nullptr);
    }
  }
}

// The parameters t (along p0-p1) in (0, 1] where the segment crosses the segment a-b, b itself left out
// so that a crossing at a vertex shared by two edge segments counts once. Decided by the sides of the
// ends with no band (SideOfLine's band 0): p0 strictly off a-b's line and p1 on it or across, b strictly
// off p0-p1's line and a on it or across. A shared vertex's side is the same test in both segments that
// meet there (of the path's and of the edge's), so it counts once whatever the rounding of the crossing.
bool Crossing(const sPoint &p0, const sPoint &p1, const sPoint &a, const sPoint &b, double *t) {
  const int32_t s0 = SideOfLine(&a, &b, &p0, 0.0), s1 = SideOfLine(&a, &b, &p1, 0.0);
  const int32_t sa = SideOfLine(&p0, &p1, &a, 0.0), sb = SideOfLine(&p0, &p1, &b, 0.0);
  if (s0 == 0 || s1 == s0 || sb == 0 || sa == sb) return false;
  const double rx = p1.x - p0.x, ry = p1.y - p0.y, sx = b.x - a.x, sy = b.y - a.y;
  const double den = rx * sy - ry * sx;
  if (den == 0.0) return false;
  *t = std::clamp(((a.x - p0.x) * sy - (a.y - p0.y) * sx) / den, 0.0, 1.0);
  return true;
}

}  // namespace

JunctionCarriageway::JunctionCarriageway(const Junction *junction) {
  if (!junction || junction->Type != JUNCTION_Roundabout) return;
  const auto *r = static_cast<const JunctionRoundabout *>(junction);
  centre_ = junction->Location;
  island_ = r->CentreIslandDiameter / 2.0;
  auto *j = const_cast<Junction *>(junction);
  for (const JunctionArmSlot &slot : junction->ArmTable) {
    const JunctionArm *arm = slot.Arm;
    // A refused arm left in the table keeps lines no pass has vouched for: they bound nothing.
    if (!arm || (arm->Flags & ARM_CalculationFailed)) continue;
    const double step = GetArmCurbWidth(j, arm);
    const bool entry = !(arm->Flags & ARM_NoEntry), exit = !(arm->Flags & ARM_NoExit);
    auto add = [&](const sPLine &line) {
      if (!line.GetFirstVertex() || !line.GetFirstVertex()->Next) return;
      auto *edge = new sPLine();
      AppendSampled(edge, line, step);
      edges_.push_back(edge);
      Box box{edge->GetFirstVertex()->Point.x, edge->GetFirstVertex()->Point.y, 0.0, 0.0};
      box.x1 = box.x0, box.y1 = box.y0;
      for (const sPLineVertex *v = edge->GetFirstVertex(); v; v = v->Next) {
        box.x0 = std::min(box.x0, v->Point.x), box.x1 = std::max(box.x1, v->Point.x);
        box.y0 = std::min(box.y0, v->Point.y), box.y1 = std::max(box.y1, v->Point.y);
      }
      boxes_.push_back(box);
    };
    if (entry) add(arm->CalculatedEntry.OuterDefinitionLine), add(arm->CalculatedEntry.InnerDefinitionLine);
    if (exit) add(arm->CalculatedExit.OuterDefinitionLine), add(arm->CalculatedExit.InnerDefinitionLine);
    if (entry && exit) {
      // The splitter island's nose: the inscribed circle the short way between the two offside edges.
      sPLine nose;
      AddArcVerticesToPolyline(&arm->ExitIntersect.IslandIntersect, &arm->EntryIntersect.IslandIntersect, &centre_,
                               step, &nose, 0.0, false, 0, false, 0.0);
      add(nose);
      nose.Drop();
    }
  }
}

JunctionCarriageway::~JunctionCarriageway() {
  for (sPLine *edge : edges_) {
    edge->Drop();
    delete edge;
  }
}

double JunctionCarriageway::Box::Distance(const sPoint &p) const {
  return std::hypot(std::max({x0 - p.x, 0.0, p.x - x1}), std::max({y0 - p.y, 0.0, p.y - y1}));
}

double JunctionCarriageway::DistanceToEdges(const sPoint &p) const {
  double best = std::fabs(Plan(p, centre_) - island_);
  for (size_t k = 0; k < edges_.size(); ++k) {
    if (boxes_[k].Distance(p) >= best) continue;
    for (const sPLineVertex *v = edges_[k]->GetFirstVertex(); v && v->Next; v = v->Next) {
      const sPoint &a = v->Point, &b = v->Next->Point;
      const double l2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
      const double t = l2 > 0.0 ? std::clamp(((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / l2, 0.0, 1.0)
                                : 0.0;
      best = std::min(best, Plan(p, sPoint{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0.0}));
    }
  }
  return best;
}

double JunctionCarriageway::Overrun(const sPLine &line, sPoint *where) const {
  if (edges_.empty()) return 0.0;
  double worst = 0.0;
  auto depth = [&](const sPoint &p, bool outside) {
    // Over the central island counts whatever the edges say.
    double d = outside ? DistanceToEdges(p) : 0.0;
    d = std::max(d, island_ - Plan(p, centre_));
    if (d > worst) {
      worst = d;
      if (where) *where = p;
    }
  };
  bool outside = false;
  std::vector<double> hits;
  for (const sPLineVertex *v = line.GetFirstVertex(); v && v->Next; v = v->Next) {
    const sPoint &p0 = v->Point, &p1 = v->Next->Point;
    hits.clear();
    const Box span{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x), std::max(p0.y, p1.y)};
    for (size_t k = 0; k < edges_.size(); ++k) {
      const Box &b = boxes_[k];
      if (b.x0 > span.x1 || b.x1 < span.x0 || b.y0 > span.y1 || b.y1 < span.y0) continue;
      for (const sPLineVertex *e = edges_[k]->GetFirstVertex(); e && e->Next; e = e->Next) {
        double t = 0.0;
        if (Crossing(p0, p1, e->Point, e->Next->Point, &t)) hits.push_back(t);
      }
    }
    std::sort(hits.begin(), hits.end());
    // Each stretch between crossings that lies outside is measured in its middle, and every vertex.
    double from = 0.0;
    for (const double t : hits) {
      if (outside) {
        const double m = (from + t) / 2.0;
        depth(sPoint{p0.x + m * (p1.x - p0.x), p0.y + m * (p1.y - p0.y), 0.0}, true);
      }
      outside = !outside;
      from = t;
    }
    depth(p1, outside);
  }
  return worst;
}

int32_t MarkJunctionCarriagewayCrossings(PathHeader *path, const Junction *junction) {
  if (!path || !junction || junction->Type != JUNCTION_Roundabout) return -1;
  const JunctionCarriageway carriageway(junction);
  for (const sPLine *edge : carriageway.Edges())
    MarkPathOutlineCrossings(path, kCorridorCrossingTest, 0, 0, 0, edge, nullptr);
  // The marks are placed as the corridor drive places its own: where they show, clear of each other.
  FixupWarningSymbolPosition(reinterpret_cast<MelbrinCadEntity *>(path), &path->HostData.WarningSymbols,
                             &path->HostData.Grips);
  int32_t marked = 0;
  for (auto *w = static_cast<WarningSymbol *>(path->HostData.WarningSymbols.Head); w; w = NextRecord(w))
    marked += w->Type == 0 && w->TestID == kCorridorCrossingTest ? 1 : 0;
  return marked;
}
