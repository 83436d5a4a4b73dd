/*
** Corridor drive (see DRV_CorridorDrive.h). The route (the vehicle line) and the debug traces live on
** this function's stack and are freed on every way out, with the request's slice array.
*/
#include "drv/DRV_CorridorDrive.h"

#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_StandardObject.h"
#include "db/DB_WarningSymbols.h"
#include "drv/DRV_CROSSINGS.h"
#include "drv/DRV_LinkedDrive.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_STATUS.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_SlicedPath.h"
#include "drv/DRV_TransitionCurve.h"
#include "drv/DRV_nfollow.h"
#include "general/GEN_NUMBERS.h"
#include "inc/CorridorData.h"
#include "inc/VehiclePathData.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr double kMarginLengths = 5.0;     // start and end margins, in vehicle lengths
constexpr int32_t kLinkTextUnits = 8192;   // each of the two link texts
constexpr double kPi = 3.14159265358979323846;
constexpr const char16_t *kTextAgainstLane = u"Corridor drive refused: the end point lies behind the start point on the lane";

// The point of path whose front path location point lies nearest p (the first of equals).
PathPoint *NearestPoint(PathHeader *path, const sPoint &p) {
  PathPoint *best = nullptr;
  double d = std::numeric_limits<double>::max();
  for (PathPoint *q = PathFirstPoint(path); q; q = static_cast<PathPoint *>(q->Header.Next)) {
    const double dq = Distance2DSQRD(&q->FrontPathLocationPoint, &p);
    if (dq < d) {
      d = dq;
      best = q;
    }
  }
  return best;
}

// The settings part of a model (from its first setting up to FirstSection), kept across the follow.
struct ModelSettings {
  explicit ModelSettings(PathModel *model) : model_(model) {
    if (model_) std::memcpy(bytes_, Begin(model_), kBytes);
  }
  void Restore(PathHeader *path) {
    if (!model_) return;
    std::memcpy(Begin(model_), bytes_, kBytes);
    CalculateModelValues(path, model_);
  }

 private:
  static constexpr size_t kBytes = offsetof(PathModel, FirstSection) - offsetof(PathModel, LimitSteeringMode);
  static char *Begin(PathModel *m) { return reinterpret_cast<char *>(m) + offsetof(PathModel, LimitSteeringMode); }
  PathModel *model_;
  char bytes_[kBytes];
};

// The station lookup of point into a link: Value and Section from the lookup, SubID the link number of
// the alignment (0 for an empty identifier when the lookup failed).
void FillStationLink(PathHeader *path, cCorridorData *corridor, const sPoint *point, ControllingObjectData *link) {
  CADObjectIdentifier alignment{};
  double station = 0.0;
  int32_t lane = 0;
  if (corridor->GetAlignmentStation(point, &alignment, &station, &lane)) {
    link->Value = station;
    link->Section = uint16_t(int16_t(lane));
  } else {
    alignment = CADObjectIdentifier{};
  }
  link->SubID = uint16_t(GetControllingObjectIDFromCADObjectID(path, &alignment));
}

void DrawDebug(const sPLine *line, int32_t colour) {
  if (line && line->GetFirstVertex()) DebugExplodesPLineIntoDrawing(line, colour, nullptr);
}

}  // namespace

int32_t DriveCorridorPath(PathHeader *path, cCorridorData *corridor, int32_t redrive, int32_t debug, sPoint *start,
                          sPoint *end) {
  if (!path || !corridor || !start || !path->SpineVehicle || !PathFirstPoint(path) || !path->Models.Head) return -1;
  auto *model = static_cast<PathModel *>(path->Models.Head);
  DwgEntityPLine route{};
  sPLine trace, slices;
  VehiclePathData record{};
  record.HostData = &path->HostData;
  record.Path = path;
  record.Model = model;
  record.Output = &route.PLine;
  record.TransitionCallback = CalcVehiclePathTransitionCurve;
  record.StartMargin = record.EndMargin = kMarginLengths * path->SpineVehicle->OverallLength;
  if (corridor->Options & kCorridorDebugDrive) debug = 1;
  if (!redrive && debug) {
    record.LinePointsTrace = &trace;
    record.SlicesOutline = &slices;
  }
  CalculateModelValues(path, model);
  double innerRadius = 0.0;
  if (model->CalculatedSteering[0] && model->CalculatedSteering[0]->MinCenterLineRadius > 0.0) {
    innerRadius = model->CalculatedSteering[0]->MinCenterLineRadius;
    record.InnerTurnRadius = &innerRadius;
  }

  int32_t result = -1;
  if (!end) {
    if (corridor->CreateVehiclePath(0, start, &record) == 1 &&
        PositionPathOnRouteDwgPline(path, nullptr, &route, start) == 1)
      result = 1;
  } else if (corridor->CreateVehiclePath(1, end, &record) == 1) {
    DropWarningSymbolList(&path->HostData.WarningSymbols);
    if (debug && !redrive) {
      DrawDebug(&route.PLine, 1);
      DrawDebug(corridor->PathEdge1.PLine(), 4);
      DrawDebug(corridor->PathEdge2.PLine(), 4);
      DrawDebug(&trace, 5);
      DrawDebug(&slices, 6);
    }
    const sPLineVertex *first = route.PLine.GetFirstVertex();
    if (first && first != route.PLine.GetLastVertex()) {
      const uint8_t silent = path->Silent;
      path->Silent = 1;
      PathPoint *origin = PathFirstPoint(path);
      DeleteToEndOfPath(path, origin, 0);
      double direction = 0.0;
      sPoint at{};
      GetPointOnsPLineVertex(&route.PLine, first, 0.0, 0, &at, &direction);
      origin->PhysicalSteeringAngle = origin->VirtualSteeringAngle = origin->VirtualSecondarySteeringAngle = 0.0;
      UnitLocation *units = PathPointUnits(origin);
      units[0].Point = first->Point;
      for (int32_t i = 0; i <= PathUnitCount(path); ++i) units[i].Angle = modAngle(direction + kPi);
      CalculateSpinePointsFromAngles(path, origin, 1);

      ModelSettings kept(model);
      const int32_t followed = FollowsPLine(path, 1, 0, 0, 0, &route.PLine);
      kept.Restore(path);

      // The whole route from pick to pick is kept: the follower's own step budget is the limit of what
      // a path stores, and it says so when it binds.
      PathPoint *from = NearestPoint(path, *start);
      PathPoint *to = NearestPoint(path, *end);
      const bool along = from && to && to->DistanceFromStartofPathInDU > from->DistanceFromStartofPathInDU;
      if (from) DeleteFromStartOfPath(path, from, 0);
      // An end pick behind the start against the lane's direction drives nothing: the path is left at its
      // start.
      if (PathPoint *cut = along ? NearestPoint(path, *end) : PathFirstPoint(path)) DeleteToEndOfPath(path, cut, 0);
      result = followed == 1 && along ? 1 : -1;
      if (followed == 1 && !along) DisplayCADText(kTextAgainstLane);

      if (!redrive) {
        ControllingObjectData &link = path->ControllingObjectData;
        if (link.ID == 0) {
          link.ID = uint16_t(GetControllingObjectIDFromCADObjectID(path, &corridor->Identifier));
          char16_t codes[kLinkTextUnits], options[kLinkTextUnits];
          corridor->GetFeatureLineCodes(codes, kLinkTextUnits);
          corridor->GetOptionValues(options, kLinkTextUnits);
          const std::u16string text = std::u16string(codes) + options;
          CopyTosChar(__FILE__, __LINE__, &link.Options, text.c_str());
          FillStationLink(path, corridor, start, &link);
        }
        if (auto *section = static_cast<PathSection *>(path->Sections.Head);
            section && section->ControllingObjectData.ID == 0) {
          section->ControllingObjectData.ID = link.ID;
          FillStationLink(path, corridor, end, &section->ControllingObjectData);
        }
        MarkPathOutlineCrossings(path, kCorridorCrossingTest, 0, 1, 0, nullptr, corridor);
        FixupWarningSymbolPosition(reinterpret_cast<MelbrinCadEntity *>(path), &path->HostData.WarningSymbols,
                                   &path->HostData.Grips);
      }
      path->Silent = silent;
      SetPathStatusText(path, 1);
      // A follow that failed on the way says why on the command line, as the path's status does.
      if (followed != 1 && path->HostData.StatusText) DisplayCADText(sCharPtr(path->HostData.StatusText));
    }
  }
  route.PLine.Drop();
  trace.Drop();
  slices.Drop();
  record.Transition.Curve.Drop();
  ResetVehiclePathData(&record);
  return result;
}
