/*
** Path edits and recalculation. A recalculation forgets the steps from the changed section on and steps
** the sections again one after the other, each by the stepper its Command asks for; the first failure
** marks that section and every later one failed. With recorded manoeuvres converted, a pass that fails
** while a short section is present is retried once after OptimizePath has merged the short ones.
**
** Surprising on purpose:
** - A path driven by controlling objects is not stepped here: the controllers drive it (through
**   UpdateControlEntities) and their result is the recalculation's. The head's guard byte stops the
**   path from re-entering that step while its controllers drive it.
** - The start heading of a trailing unit is limited against the unit ahead by the first model's
**   articulation limit, never beyond the unit's own limit; a model limit of 0 means the unit's limit.
** - A section whose working length cannot be formed (no start point and no section before it) is never
**   short, in the optimisation as in its retry test.
** - An edit whose place (60, 96, 97) or angle (61, 62, 93) is not finite is refused with -1 before
**   anything is stored or driven.
*/
#include "drv/DRV_PATHCMD.h"

#include <algorithm>
#include <cmath>

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "db/DB_StandardObject.h"
#include "drv/DRV_3DMemory.h"
#include "drv/DRV_CLASSIC.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STATUS.h"
#include "drv/DRV_STEP.h"
#include "drv/DRV_STEPCHECK.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_nfollow.h"
#include "dwg/DWG_MAIN.h"
#include "general/GEN_NUMBERS.h"

namespace {

// A point with any of these six low status bits set counts as failed: SteppingPass will not start
// a section on it, and CalculateSectionSteps refuses to go on when the path's last point carries
// one.
constexpr uint32_t kPointErrors = 0x3F;
constexpr uint32_t kStopAtBearing = 8;
constexpr uint16_t kControllerLink = 2;
constexpr int32_t kTangentialTurn = 3;
constexpr double kDegree = GEN_PI / 180.0;

bool SamePoint(const sPoint &a, double x, double y, double z) { return a.x == x && a.y == y && a.z == z; }

// Direction 1 is led by the rear location point; every other value takes the front one.
const sPoint &LocationPoint(const PathPoint *point, int32_t direction) {
  return direction == 1 ? point->RearPathLocationPoint : point->FrontPathLocationPoint;
}

// The plan length a section drives: its requested length, else the plan
// distance to its target from its start (or from the target of the section
// before). Negative when neither exists.
double SectionWorkingLength(const PathSection *section) {
  // A requested length overrides the geometry and is returned with its sign. Both users of the
  // result test for at least 0.0, so a negative request is never short either.
  if (section->RequestedLengthInDU != 0.0) return section->RequestedLengthInDU;
  if (section->StartPoint)
    return PlanDistance(LocationPoint(section->StartPoint, section->Direction), section->RequestedPoint);
  // With no start point, the target of the section before stands in for it, so the length runs
  // from target to target and not from where the vehicle really stopped.
  if (const PathSection *previous = PrevRecord(section))
    return PlanDistance(previous->RequestedPoint, section->RequestedPoint);
  return -1.0;
}

// The section an edit of the last manoeuvre works on: the given one, else the
// last when it is new or empty, else a new one appended.
PathSection *EditedSection(PathHeader *path, PathSection *given) {
  if (given) return given;
  PathSection *last = PathLastSection(path);
  // Reusing a new or empty last section lets several edits shape one manoeuvre before it is
  // driven, instead of leaving empty sections behind.
  if (last && ((last->StatusFlags & kSectionNew) || last->Command == 0)) return last;
  return CreatePathSection(path, nullptr, nullptr);
}

// The articulation limit of unit i's start heading against the unit ahead.
double StartArticulationLimit(PathHeader *path, const SpineUnit &unit) {
  const PathModel *model = static_cast<PathModel *>(path->Models.Head);
  double limit = unit.MaxArticulationAngle;
  if (model && model->LimitArticMode) {
    double taken = 0.0;
    bool any = false;
    if (model->LimitArticMode & 2) {
      // The angle is held in thousandths of a degree: 45000 gives 45 degrees, about 0.785 rad.
      taken = double(model->LimitArticAngle / 1000) * kDegree;
      any = true;
    }
    if (model->LimitArticMode & 1) {
      // The percentage is held in hundredths of a percent and applies to the unit's own limit:
      // 7500 with a unit limit of 1.0 rad gives 0.75 rad. With both mode bits set the smaller
      // value wins, so 0.75 beats the 0.785 rad of a 45 degree limit.
      const double p = model->LimitArticPercent / 10000.0 * unit.MaxArticulationAngle;
      if (!any || p < taken) taken = p;
    }
    if (taken != 0.0 && taken < limit) limit = taken;
  }
  return limit;
}

// Turns the unit and every unit behind it by the same amount, so the articulation between those
// units is kept and only the joint ahead of unitIndex changes. Unit 0 therefore turns the whole
// vehicle. It returns 1 without recalculating when the limited heading equals the present one.
int32_t SetStartHeading(PathHeader *path, PathPoint *first, int32_t unitIndex, double angle) {
  const int32_t units = PathUnitCount(path);
  if (unitIndex < 0 || unitIndex >= units) return -1;
  UnitLocation *loc = PathPointUnits(first);
  double wanted = modAngle(angle);
  const SpineUnit &unit = SpineVehicleUnits(path->SpineVehicle)[unitIndex];
  // The leading unit has nothing ahead to articulate against, and a maximum of 0 on a trailing
  // unit leaves its heading unlimited.
  if (unitIndex > 0 && unit.MaxArticulationAngle != 0.0) {
    const double limit = StartArticulationLimit(path, unit);
    const double ahead = loc[unitIndex - 1].Angle;
    // The difference is normalised before it is clamped, so headings on either side of the wrap
    // are compared correctly. With the unit ahead at 0.2, a wish of 1.5 and a limit of 0.8, the
    // difference 1.3 becomes 0.8 and the heading 1.0. std::clamp needs a limit that is not
    // negative.
    wanted = modAngle(ahead + std::clamp(modAngle(wanted - ahead), -limit, limit));
  }
  const double turn = modAngle(wanted - loc[unitIndex].Angle);
  if (turn == 0.0) return 1;
  for (int32_t i = unitIndex; i < units; ++i) loc[i].Angle = modAngle(loc[i].Angle + turn);
  // Only the angles have changed so far; the unit points must be rebuilt from them before the
  // sections are stepped from this start.
  CalculateSpinePointsFromAngles(path, first, 1);
  return RecalculatePath(path, PathFirstSection(path), 1, 0, 0, 0);
}

int32_t DriveToPoint(PathHeader *path, int32_t code, int32_t suppress, double x, double y, double z,
                     PathSection *given) {
  PathSection *candidate = given ? given : PathLastSection(path);
  // The test comes before EditedSection, so repeating the last target neither appends a section
  // nor steps the path. The comparison is exact, without a tolerance.
  if (candidate && SamePoint(candidate->RequestedPoint, x, y, z)) return 1;
  PathSection *section = EditedSection(path, given);
  if (!section) return -1;
  section->RequestedPoint = sPoint{x, y, z};
  // Code 97 forces command 4. Code 96 keeps a command 4 but clears its side flags, turns a 3 that
  // need not keep its bearing into 4, leaves a 3 that must keep it, and makes everything else
  // command 1. Commands 3 and 4 go to the target solver, 1 to the classic stepper.
  if (code == 97) {
    section->Command = 4;
  } else if (section->Command == 4) {
    section->RequestedDriveFlags &= ~kDriveSideMask;
  } else if (section->Command == 3 && !(section->RequestedDriveFlags & kDriveKeepBearing)) {
    section->Command = 4;
  } else if (section->Command != 3) {
    section->Command = 1;
  }
  section->DriveMode = 1;
  section->StopFlags = kStopAtTarget;
  // A non-zero suppress stores the edit and leaves the stepping to a later recalculation. The
  // last-section option passed here only takes effect when this is the last section and its
  // Direction is 0.
  return suppress ? 1 : RecalculatePath(path, section, 1, 1, 0, 0);
}

// Drives the path through its controllers; 0 when none of them updated it.
int32_t UpdateFromControllers(PathHeader *path, PathSection *from, int32_t *result) {
  HostInterfaceData &head = path->HostData;
  DrawingSettings *settings = head.Settings;
  // The guard and the marks are both cleared at the end of this function, so an early return added
  // in between would leave the path unable to call its controllers again.
  head.InControllerUpdate = 1;
  for (auto *e = static_cast<ControlEntity *>(head.ControlEntities.Head); e; e = NextRecord(e)) e->Mark = 0;
  uint16_t previousID = 0;
  for (PathSection *s = from; s; s = NextRecord(s)) {
    const uint16_t id = s->ControllingObjectData.ID;
    // Neighbouring sections with the same controller are looked up once: IDs 7, 7, 0, 9 cause two
    // searches. An ID that returns later only sets its mark again.
    if (id != 0 && id != previousID) {
      for (auto *e = static_cast<ControlEntity *>(head.ControlEntities.Head); e; e = NextRecord(e)) {
        if ((e->Flags & kControllerLink) && e->ID == id) {
          e->Mark = 1;
          break;
        }
      }
    }
    previousID = id;
  }
  int32_t updated = 0;
  // Updating from marks, and not while walking the sections, runs a control entity at most once
  // however many sections it controls. The order is that of the ControlEntities list, not of the
  // sections.
  for (auto *e = static_cast<ControlEntity *>(head.ControlEntities.Head); e; e = NextRecord(e)) {
    if (!e->Mark) continue;
    for (auto *o = static_cast<MelbrinCadEntity *>(settings->EntityList.Head); o; o = NextRecord(o)) {
      if (o->Header.StructID != int16_t(e->ObjectType) || o->HostData.ID != e->ObjectID) continue;
      if (!IsMelbrinCadEntityActive(o)) continue;
      // The path itself, or the entity whose update is already running, must not be driven from
      // here, as that would go round in a circle. It ends the search without counting as an
      // update.
      if (static_cast<void *>(o) == path || static_cast<void *>(o) == head.UpdatingEntity) break;
      *result = UpdateControlEntities(o, 4, nullptr);
      updated = 1;
      break;
    }
  }
  for (auto *e = static_cast<ControlEntity *>(head.ControlEntities.Head); e; e = NextRecord(e)) e->Mark = 0;
  head.InControllerUpdate = 0;
  return updated;
}

// One stepping pass from section. *stopped gets the section the pass stopped on
// (null when it ran out).
int32_t SteppingPass(PathHeader *path, PathSection *section, int32_t option) {
  PathDropLocationDetails(path, section);
  // A failed mark still set on this section would end the loop below before its first step, so it
  // is cleared as long as the start point is usable.
  if (section->StartPoint && !(section->StartPoint->StatusFlags & kPointErrors)) section->StatusFlags = 0;
  int32_t result = 1;
  PathSection *s = section;
  bool failed = false;
  while (s && s->Command != 0) {
    // Stopping here leaves result at the value of the last stepper run, or 1 if none ran. A
    // positive return therefore does not prove success; the section flags have to be read as well.
    if ((s->StatusFlags & kSectionFailed) || !s->StartPoint || (s->StartPoint->StatusFlags & kPointErrors)) {
      failed = true;
      break;
    }
    s->StatusFlags = 0;
    result = CalculateSectionSteps(path, s, option);
    if (result <= 0) {
      failed = true;
      break;
    }
    s = NextRecord(s);
  }
  if (!s) return result;
  if (!failed) {
    s->StatusFlags = 0;  // an empty section after a success: the recalculation ends there
    return 1;
  }
  // The mark is assigned, not added, so it replaces the other status bits, kSectionNew included.
  for (PathSection *f = s; f; f = NextRecord(f)) f->StatusFlags = kSectionFailed;
  return result;
}

}  // namespace

// The meaning of integer depends on the code: for 60 non-zero selects the rear location point, for
// 61 it is passed to the steering restriction, for 62 it is the unit index, for 90 the direction,
// and for 93, 96 and 97 non-zero suppresses the recalculation. Recalculations started here pass 0
// for controllers, so an edit steps the path itself.
int32_t PathCommand(PathHeader *path, int32_t code, int32_t integer, double angle, double x, double y, double z,
                    void *textOrSection) {
  if (!path || code < 52 || code > 97) return -1;
  // A place or angle that is not finite is refused before anything is stored or driven.
  const bool place = code == 60 || code == 96 || code == 97, turn = code == 61 || code == 62 || code == 93;
  if ((place && !(std::isfinite(x) && std::isfinite(y) && std::isfinite(z))) || (turn && !std::isfinite(angle)))
    return -1;
  PathPoint *first = PathFirstPoint(path);
  // For codes 52 and 53 this pointer is really text; given is only used by 93, 96 and 97.
  auto *given = static_cast<PathSection *>(textOrSection);
  switch (code) {
    case 52:
    case 53: {
      sChar **target = code == 52 ? &path->HostData.Title : &path->HostData.Comment;
      const auto *text = static_cast<const char16_t *>(textOrSection);
      return CopyTosChar("drv/DRV_PATHCMD", __LINE__, target, text ? text : u"") == 1 ? 1 : -1;
    }
    case 60: {
      if (!first) return -1;
      UnitLocation *loc = PathPointUnits(first);
      const sPoint &from = integer ? first->RearPathLocationPoint : first->FrontPathLocationPoint;
      // The caller places the location point, but the path stores unit 0's datum, so the present
      // offset between them is carried over. With the location point at (10, 0) and the datum at
      // (4, 0), the distance is 6 and the bearing pi; placing at (100, 50) puts the datum at (94,
      // 50). The z argument is checked but not used: the start is placed at height 0.
      const double d = PlanDistance(from, loc[0].Point);
      const double bearing = std::atan2(loc[0].Point.y - from.y, loc[0].Point.x - from.x);
      const sPoint datum = PointAlong(sPoint{x, y, 0.0}, d, bearing);
      if (SamePoint(loc[0].Point, datum.x, datum.y, datum.z)) return 1;
      loc[0].Point = datum;
      CalculateSpinePointsFromAngles(path, first, 1);
      return RecalculatePath(path, PathFirstSection(path), 1, 0, 0, 0);
    }
    case 61: {
      if (!first) return -1;
      const double steering = RestrictRequestedSteeringAngle(path, static_cast<PathModel *>(path->Models.Head), nullptr,
                                                             0, 0, 0, integer, angle);
      // The restricted angle is compared, not the requested one, so asking again for more than the
      // model allows does not step the path a second time.
      if (steering == first->PhysicalSteeringAngle) return 1;
      first->PhysicalSteeringAngle = first->VirtualSteeringAngle = steering;
      return RecalculatePath(path, PathFirstSection(path), 1, 0, 0, 0);
    }
    case 62:
      if (!first) return -1;
      return SetStartHeading(path, first, integer, angle);
    case 90: {
      if (!PathLastPoint(path)) return -1;
      PathSection *last = PathLastSection(path);
      // A last section already driven the other way keeps its direction and a new one is appended
      // to hold the change. Nothing is stepped in either case.
      if (last && ((last->StatusFlags & kSectionNew) || last->Command == 0 || last->Direction == integer)) {
        last->Direction = integer;
        return 1;
      }
      PathSection *added = CreatePathSection(path, nullptr, nullptr);
      if (!added) return -1;
      added->Direction = integer;
      return 1;
    }
    case 93: {
      if (!first) return -1;
      const double bearing = modAngle(angle);
      PathSection *candidate = given ? given : PathLastSection(path);
      if (candidate && candidate->RequestedBearing == bearing) return 1;
      PathSection *section = EditedSection(path, given);
      if (!section) return -1;
      section->RequestedBearing = bearing;
      section->Command = 3;
      section->StopFlags = kStopAtBearing;
      return integer ? 1 : RecalculatePath(path, section, 1, 0, 0, 0);
    }
    case 96:
    case 97:
      if (!first) return -1;
      return DriveToPoint(path, code, integer, x, y, z, given);
    default: return -1;
  }
}

int32_t RecalculatePath(PathHeader *path, PathSection *section, int32_t convert, int32_t lastSectionOption,
                        int32_t steppingOption, int32_t controllers) {
  if (!path) return -1;
  // This comes before the controller branch so that clearance data is outdated even when the
  // controllers do the driving.
  MarkPathClearanceDataOutdated(path);
  HostInterfaceData &head = path->HostData;
  // Controllers are asked only for a plain recalculation with neither option set. If none of them
  // updates the path, it falls through and is stepped here.
  if (controllers && !lastSectionOption && !steppingOption && head.Settings && !head.NoNumber &&
      head.ControlEntities.Head && !head.InControllerUpdate) {
    int32_t result = 1;
    if (UpdateFromControllers(path, section ? section : PathFirstSection(path), &result)) return result;
  }
  StampPath(path);
  if (!section) section = PathFirstSection(path);
  // A start edit may have moved the first point, so its derived data is renewed before stepping.
  // On a path without sections both sides are null, so the first point is still refreshed before
  // the return below.
  if (section == PathFirstSection(path)) {
    if (PathPoint *first = PathFirstPoint(path)) {
      CalculateCutInOffsets(path, first);
      CalculatePathLocationPoints(first);
    }
  }
  if (!section) return 1;
  // The last-section option is dropped unless the pass begins on the last section and that has
  // Direction 0; otherwise it would reach every section of the pass. A stepping option overrides
  // it.
  const int32_t lastOption = section == PathLastSection(path) && section->Direction == 0 ? lastSectionOption : 0;
  const int32_t option = steppingOption ? 1 : lastOption;
  bool shortFound = false;
  if (convert) {
    for (PathSection *s = section; s; s = NextRecord(s)) {
      const int32_t c = s->Command;
      int32_t converted = c;
      // Converted sections keep their new command for good. Command 3 without a bearing to keep
      // and command 8 become 4; 2, 5, 6, 7 and everything from 12 up become 1; 0, 1, 4, 9, 10 and
      // 11 stay. The stop flags change too, as the section now ends at its target.
      if (c == 3 && !(s->RequestedDriveFlags & kDriveKeepBearing))
        converted = 4;
      else if (c == 8)
        converted = 4;
      else if (c == 2 || c == 5 || c == 6 || c == 7 || c >= 12)
        converted = 1;
      if (converted != c) {
        s->Command = converted;
        s->StopFlags = kStopAtTarget;
      }
      if (s != PathLastSection(path) && s->Model && s->Command != 0) {
        const double length = SectionWorkingLength(s);
        // The factor 4.0 must match the one given to OptimizePath below, or the retry would be
        // triggered by sections the merge does not consider short. With a storage interval of 50,
        // lengths up to and including 200 are short.
        if (length >= 0.0 && length <= 4.0 * s->Model->StorageIntervalInDU) shortFound = true;
      }
    }
  }
  int32_t result = SteppingPass(path, section, option);
  const PathSection *last = PathLastSection(path);
  // The last section's flag is tested as well because a pass that stopped on an unusable start
  // point can still return a positive result.
  if (!convert || !shortFound || (result > 0 && !(last->StatusFlags & kSectionFailed))) return result;
  PathDropLocationDetails(path, section);
  // The merge may drop the section that last points to, so last must not be read afterwards. The
  // starting section is never dropped, which keeps section valid for the second pass.
  OptimizePath(path, section, 4.0);
  return SteppingPass(path, section, option);
}

int32_t CalculateSectionSteps(PathHeader *path, PathSection *section, int32_t option) {
  if (!path) return -1;
  path->HostData.LinkedFlags |= LINKED_ChangeMark | LINKED_Changed;
  if (!section) section = PathLastSection(path);
  if (!section) {
    SetPathStatusText(path, 0);
    return -1;
  }
  const PathPoint *last = PathLastPoint(path);
  // An error on the path's last point blocks the section just as a missing start point does.
  if (!section->StartPoint || (last && (last->StatusFlags & kPointErrors))) {
    section->StatusFlags |= kSectionFailed;
    SetPathStatusText(path, 0);
    return -1;
  }
  int32_t result;
  // The path's own VerticalClearance setting overrides the command of every section; command 12
  // selects this stepper for one section.
  if (path->VerticalClearance || section->Command == 12) {
    result = CalculateVerticalClearanceSectionSteps(path, section, nullptr, 0);
  } else {
    const CalculatedModelMode *reverse = section->Model ? section->Model->CalculatedSteering[1] : nullptr;
    // The refusal does not mark the section itself; SteppingPass does that when it sees the -1.
    if (section->Direction == 1 && reverse && reverse->CalculationMode == kTangentialTurn) {
      DisplayCoreString(10567, nullptr, nullptr);
      SetPathStatusText(path, 0);
      return -1;
    }
    switch (section->Command) {
      case 9: result = CalculateGuidedSectionSteps(path, section, nullptr, 0); break;
      case 10: result = CalculateFollowSectionSteps(path, section, 0, nullptr); break;
      // A linked section needs no steps of its own and counts as done.
      case 11: result = 1; break;
      case 3:
      case 4:
      case 8: result = CalculateTargetSectionSteps(path, section, option); break;
      default: result = CalculateClassicSectionSteps(path, section, option); break;
    }
  }
  SetPathStatusText(path, 0);
  return result;
}

int32_t OptimizePath(PathHeader *path, PathSection *section, double factor) {
  if (!path) return -1;
  if (!path->Silent) {
    int32_t answer = 0;
    // A non-zero answer leaves the sections unmerged. Without the dialog service the automatic
    // merge goes ahead.
    if (AskManualOptimize(&answer) != kServiceAbsent && answer != 0) return 1;
    DisplayCoreString(10441, nullptr, nullptr);
  }
  if (!section) section = PathFirstSection(path);
  // All lengths are taken before anything is dropped, because a drop changes which section comes
  // before the next one and so the length measured for it.
  for (PathSection *s = section; s; s = NextRecord(s)) {
    s->OptimizeCounter = 0;
    s->OptimizeLengthInDU = 0.0;
    if (s->Model && s->Command != 0) s->OptimizeLengthInDU = SectionWorkingLength(s);
  }
  int32_t removed = 0;
  PathSection *runFirst = section;
  while (runFirst && runFirst != PathLastSection(path)) {
    PathModel *model = runFirst->Model;
    const int32_t direction = runFirst->Direction;
    const double interval = model ? model->StorageIntervalInDU : 0.0;
    // With an interval of 50 and a factor of 4 the limit is 200 and the total 700. Without a model
    // both are 0, so the accumulated test fails at once and nothing in that run is merged.
    const double limit = interval * factor, total = limit * 3.5;
    // A run is a stretch of neighbours with the same direction and model; merging across its end
    // would lose a change of either.
    auto lastOfRun = [&](const PathSection *x) {
      const PathSection *next = NextRecord(x);
      return !next || next->Direction != direction || next->Model != model;
    };
    double accumulated = 0.0;
    PathSection *x = runFirst;
    // Take limit 200 and lengths 80, 90, 300, 60, 70. The first absorbs 90 and becomes 170, still
    // short, then absorbs 300 and becomes 470, which is too long. The walk moves on, drops 60 and
    // stops at 70, the last of the run. Two sections remain and removed is 3.
    for (;;) {
      PathSection *next = NextRecord(x);
      const bool qualifies =
          !lastOfRun(x) && x->OptimizeLengthInDU >= 0.0 && x->OptimizeLengthInDU <= limit && accumulated < total;
      if (!qualifies) {
        // The accumulated length bounds one unbroken series of merges, so a section that is kept
        // starts the count afresh.
        accumulated = 0.0;
        if (lastOfRun(x)) {
          runFirst = next;
          break;
        }
        x = next;
        continue;
      }
      ++removed;
      // Behind the head of the run a short section is simply dropped, and the one after it drives
      // to its own target from further back.
      if (x != runFirst) {
        accumulated += x->OptimizeLengthInDU;
        PathDropSection(path, x, 0);
        x = next;
        continue;
      }
      // The run's first section cannot be dropped, so it takes over its successor's target
      // instead, with the command and stop flags of the longer of the two. It is then tested again
      // with its grown length.
      if (next->OptimizeLengthInDU > x->OptimizeLengthInDU) {
        x->Command = next->Command;
        x->StopFlags = next->StopFlags;
        x->StatusFlags = next->StatusFlags;
      }
      x->RequestedPoint = next->RequestedPoint;
      x->OptimizeLengthInDU += next->OptimizeLengthInDU;
      accumulated += next->OptimizeLengthInDU;
      PathDropSection(path, next, 0);
    }
  }
  if (!path->Silent) {
    char16_t count[32];
    FormatLong(removed, count, 32);
    DisplayCoreString(10440, count, nullptr);
  }
  return 1;
}

int32_t PlacePathStartAtPoint(PathHeader *path, const sPoint *point, double bearing) {
  if (!path || !point || !PathFirstPoint(path)) return -1;
  // Heading comes first, since moving the path afterwards leaves the turn intact. Addressing unit
  // 0 turns all units together, so the articulation is unchanged.
  PathCommand(path, 62, 0, bearing + GEN_PI, 0.0, 0.0, 0.0, nullptr);
  const auto *model = static_cast<PathModel *>(path->Models.Head);
  const CalculatedModelMode *forward = model ? model->CalculatedSteering[0] : nullptr;
  sPoint to = *point;
  // The destination is shifted from the point by the model's forward location offset: with length
  // 6, bearing 0 and offset angle 0, the point (100, 50) becomes (94, 50). Without a model the
  // point is used as it is.
  if (forward)
    to = PointAlong(*point, forward->PathLocationPointLength, bearing + GEN_PI + forward->PathLocationPointXYAngle);
  MoveMelbrinCadEntityViaPoints(path, nullptr, &to);
  PathCommand(path, 61, 0, 0.0, 0.0, 0.0, 0.0, nullptr);
  return 1;
}
