// Factory vehicles placed in the frames the envelope probes use (metres, millimetres and feet; at the origin
// and 1e6 to 1e7 m out, turned and mirrored), driven through legs written "R6@0 F10@0.5", with footprint
// sample points of their rectangles or plan body at every path point. Each probe judges the footprints
// against the rings by geometry of its own.
#pragma once

#include "EnvelopePathFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace envelope_probe {

struct Leg {
  int32_t direction;  // 0 forward, 1 reverse
  double metres, steering;
};
// "R6@0 F10@0.5": 6 m in reverse at 0 rad, then 10 m forward at 0.5 rad.
inline std::vector<Leg> Legs(const std::string &text) {
  std::vector<Leg> out;
  std::istringstream in(text);
  std::string w;
  while (in >> w) {
    const size_t at = w.find('@');
    out.push_back({w[0] == 'R' ? 1 : 0, std::stod(w.substr(1, at - 1)), std::stod(w.substr(at + 1))});
  }
  return out;
}

struct Vehicle {
  const char *name;
  TestVehicle (*make)();
};
const Vehicle kVehicles[] = {
    {"car", [] { return MakeCar(); }},
    {"rear-steered car", [] { return MakeRearSteeredCar(); }},
    {"rigid truck", [] { return MakeRigidTruck(); }},
    {"bus", [] { return MakeBus(); }},
    {"semitrailer", [] { return MakeTractorSemitrailer(); }},
    {"rear-steered semitrailer", [] { return MakeRearSteeredTractorSemitrailer(); }},
    {"drawbar", [] { return MakeDrawbarCombination(); }},
    {"drawbar, fixed axles", [] { return MakeDrawbarCombination(-32); }},
    {"tram", [] { return MakeTram(); }},
    {"aircraft tug", [] { return MakeAircraftTug(); }},
    {"aircraft", [] { return MakeAircraft(); }},
    {"road train", [] { return MakeRoadTrain(); }},
    {"linked steering semitrailer", [] { return MakeLinkedSteeringSemitrailer(); }},
    {"manual steering semitrailer", [] { return MakeManualSecondarySteeringSemitrailer(); }},
};
inline const Vehicle &Named(const std::string &n) {
  for (const Vehicle &v : kVehicles)
    if (n == v.name) return v;
  ADD_FAILURE() << "no vehicle " << n;
  return kVehicles[0];
}

struct Frame {
  const char *name;
  double factor;  // drawing unit in micrometres
  Placement at;   // in drawing units
  bool mirror;
};
const double kFt = 1e-6 / 0.3048;
const Frame kFrames[] = {
    {"m at the origin heading east", 1e-6, {{0.0, 0.0, 0.0}, 0.0}, false},
    {"m 1e7 out heading north, mirrored", 1e-6, {{-9.0e6, 4.0e6, 0.0}, kPi / 2}, true},
    {"mm 1e6 m out turned 2.5", 1e-3, {{1.0e9, -3.0e8, 0.0}, 2.5}, false},
    {"ft 5e6 m out heading west, mirrored", kFt, {{5.0e6 / 0.3048, 5.0e6 / 0.3048, 0.0}, kPi}, true},
};

class ProbeDriver : public EnvelopePath {
 protected:
  void TearDown() override {
    Forget();
    EnvelopePath::TearDown();
  }
  void Forget() {
    ReleaseShapeOutline(&outlines);
    context->SubReport = context->EnvelopeSubReport = nullptr;
    if (own) DropPath(&own);
    rects.clear();
  }
  // t placed at `at` (mirrored: the heading, the steering and the articulation negated), unit k turned
  // art[k - 1] against unit k - 1, driven through legs in drawing units of factor; outlines: rectangles
  // placed here (rectangles) or the plan body.
  PathHeader *Drive(const TestVehicle &t, const Frame &fr, const std::vector<double> &art, std::vector<Leg> legs,
                    bool rectangles, int32_t *status) {
    Forget();
    if (CreatePath(1, 0, 1.0, 0, nullptr, &own) != 1 || !own) return nullptr;
    own->HostData.DBUnitToDwgDistanceFactor = fr.factor;
    if (SetPathVehicle(own, t.library, t.vehicle) != 1) return nullptr;
    metre = 1e6 * fr.factor;
    const double m = fr.mirror ? -1.0 : 1.0;
    Placement at = fr.at;
    if (fr.mirror) at.heading = -at.heading;
    for (Leg &l : legs) l.steering *= m;
    PathSection *first = Place(own, at, legs[0].steering);
    PathPoint *start = First(own);
    UnitLocation *u = PathPointUnits(start);
    const int32_t units = PathUnitCount(own);
    for (int32_t k = 1; k <= units; ++k) {
      const double a = k < units && size_t(k - 1) < art.size() ? m * art[size_t(k - 1)] : 0.0;
      u[k].Angle = Wrap(u[k - 1].Angle + a);
    }
    CalculateCutInOffsets(own, start);
    CalculateSpinePointsFromAngles(own, start, 1);
    requested = 0.0;
    for (size_t i = 0; i < legs.size(); ++i) {
      PathSection *s = i == 0 ? first : CreatePathSection(own, nullptr, nullptr);
      s->Command = 2;
      s->Direction = legs[i].direction;
      s->RequestedLengthInDU = legs[i].metres * metre;
      s->RequestedSteeringAngle = legs[i].steering;
      requested += legs[i].metres;
    }
    *status = RecalculatePath(own, first, 0, 0, 0, 0);
    report = AddEnvelopeReport(own);
    if (rectangles) {
      for (int32_t k = 0; k < units; ++k) {
        const double x0 = -1.5 * metre, x1 = (k == 0 ? 4.5 : 9.0) * metre, w = 2.5 * metre;
        AddRectangle(k, x0, x1, w);
        rects.push_back({k, x0, x1, w});
      }
      CountOutlineVertices(outlines);
    } else {
      std::vector<ObjectMapEntry *> groups;
      for (int32_t shape : t.shapes) groups.push_back(t.Entry(shape)->Parent);
      groups.push_back(nullptr);
      if (GetShapeOutLine(own, context->SubReport, nullptr, 0, 0, 0, OUTLINE_PlanBody, 1, groups.data(), nullptr,
                          &outlines) != 1 || !outlines)
        return nullptr;
    }
    return own;
  }
  // Footprint sample points at a path point: the rectangles placed here from the unit's datum and angle
  // (x along the angle, rearwards), or the plan body's vertices; corners and 7 points along each edge.
  std::vector<sPoint> Footprint(PathPoint *point) {
    std::vector<std::vector<sPoint>> polys;
    if (!rects.empty()) {
      for (const Rect &r : rects) {
        const UnitLocation &l = PathPointUnits(point)[r.unit];
        const double c = std::cos(l.Angle), s = std::sin(l.Angle);
        std::vector<sPoint> f;
        for (auto [x, y] : {std::pair{r.x0, r.w / 2}, {r.x1, r.w / 2}, {r.x1, -r.w / 2}, {r.x0, -r.w / 2}})
          f.push_back(sPoint{l.Point.x + c * x - s * y, l.Point.y + s * x + c * y, 0.0});
        polys.push_back(f);
      }
    } else {
      for (void *r = outlines->Records.Head; r; r = RecordHeader(r)->Next) {
        if (RecordHeader(r)->StructID != STRUCTID_ShapePolyLine) continue;
        auto *pl = static_cast<ShapePolyLine *>(r);
        std::vector<sPoint> f;
        for (int32_t i = 0; i < pl->VertexCount; ++i) {
          sPoint p{};
          if (CalculateOutlineVertexPoint(point, pl, i, &p) == 1) f.push_back(p);
        }
        if (f.size() >= 2) polys.push_back(f);
      }
    }
    std::vector<sPoint> out;
    for (const auto &f : polys)
      for (size_t i = 0; i < f.size(); ++i) {
        const sPoint &a = f[i], &b = f[(i + 1) % f.size()];
        for (int32_t k = 0; k < 8; ++k) out.push_back(sPoint{a.x + (b.x - a.x) * k / 8.0, a.y + (b.y - a.y) * k / 8.0, 0.0});
      }
    return out;
  }
  static std::vector<PathPoint *> PointsOf(PathHeader *path, std::pair<PathSection *, PathSection *> run) {
    PathPoint *stop = run.second ? run.second->StartPoint : Last(path);
    std::vector<PathPoint *> out{run.first->StartPoint};
    for (PathPoint *p = run.first->StartPoint; p && p != stop && NextRecord(p);) out.push_back(p = NextRecord(p));
    return out;
  }
  struct Rect {
    int32_t unit;
    double x0, x1, w;
  };
  std::vector<Rect> rects;
  PathHeader *own = nullptr;
  double metre = 1.0, requested = 0.0;
};

}  // namespace envelope_probe
