/*
** The interactive parking-row commands of the full host (see VRX_ParkingInteractive.h).
*/
#include "HOST/VRX/VRX_ParkingInteractive.h"

#include "HOST/COMMON/HOST_Selection.h"
#include "HOST/COMMON/HOST_Services.h"
#include "HOST/COMMON/HOST_Utilities.h"
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_InteractiveStubs.h"
#include "HOST/VRX/VRX_Jigs.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_HostInterface.h"
#include "drv/DRV_SCVERTEX.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_pline.h"
#include "inc/GlobalVariables.h"
#include "inc/ParkingRecords.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbObject.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// The parking module's calculations, the drawing model's grips and polyline operations, and the
// user-interface module's parking dialogs that these commands use, through their slots.
// clang-format off
#define VRX_PARKING_STUBS(T) \
  T(10120, GONE_PRK, int32_t, DropParkingRow, (ParkingRowDetails **row), (row), kServiceAbsent) \
  T(10136, GONE_PRK, int32_t, DefineParkingRowGrips, (ParkingRowDetails *row, DwgEntityGripList *list), (row, list), kServiceAbsent) \
  T(10144, GONE_PRK, int32_t, MoveParkingRowGrip, (ParkingRowDetails *row, DwgEntityGrip *grip, const sPoint *point), (row, grip, point), kServiceAbsent) \
  T(10392, GONE_PRK, ParkingVertexDetails *, CreateParkingVertexDetails, (ParkingRowDetails *row), (row), nullptr) \
  T(10400, GONE_PRK, int32_t, RecalcParkingRow, (ParkingRowDetails *row), (row), kServiceAbsent) \
  T(10416, GONE_PRK, int32_t, GetParkingRowSideValues, (const ParkingRowDetails *row, int32_t side, double *pathDepth, double *sideDepth, double *aisleWidth), (row, side, pathDepth, sideDepth, aisleWidth), kServiceAbsent) \
  T(10424, GONE_PRK, int32_t, DropParkingVertexDetails, (ParkingVertexDetails **vertex), (vertex), kServiceAbsent) \
  T(10440, GONE_PRK, int32_t, ExtendParkingRow, (ParkingRowDetails *row, const sPoint *fromPoint, const sPoint *toPoint), (row, fromPoint, toPoint), kServiceAbsent) \
  T(10448, GONE_PRK, int32_t, InsertParkingRoadCut, (DrawingSettings *settings, const LinkedList *roadLine), (settings, roadLine), kServiceAbsent) \
  T(10456, GONE_PRK, int32_t, GetBaySidePoints, (const ParkingRowDetails *row, const ParkingBayDetails *bay, int32_t line, double offset, int32_t withZone, double pullBack, sPoint *start, double extend, sPoint *end), (row, bay, line, offset, withZone, pullBack, start, extend, end), kServiceAbsent) \
  T(10464, GONE_PRK, double, GetParkingVertexAngle, (const ParkingVertexDetails *vertex), (vertex), 0.0) \
  T(10616, GONE_PRK, int32_t, JoinParkingRows, (ParkingRowDetails *row, ParkingRowDetails **other), (row, other), kServiceAbsent) \
  T(10648, GONE_PRK, double, AngleOfFollowPoint, (const FollowPts *point), (point), 0.0) \
  T(5376, GONE_DWG, DwgEntityGrip *, NewDwgEntityGrip, (DwgEntityGripList *list, DwgEntity *owner, uint32_t gripType, uint32_t gripIndex, const sPoint *point, int32_t textID, const char16_t *text), (list, owner, gripType, gripIndex, point, textID, text), nullptr) \
  T(5672, GONE_DWG, int32_t, SimplifysPLine, (sPLine *polyline, double duplicateTolerance, double radiusTolerance, double straightTolerance, sPLineVertex *from, sPLineVertex *to, double maxSpan, double maxArcAngle), (polyline, duplicateTolerance, radiusTolerance, straightTolerance, from, to, maxSpan, maxArcAngle), kServiceAbsent) \
  T(5720, GONE_DWG, bool, CreateOffsetsPline, (sPLine *output, const sPLine *source, double distance, bool removeLoops, bool simplify, bool removeSpikes), (output, source, distance, removeLoops, simplify, removeSpikes), false) \
  T(9384, GONE_UI, int32_t, UpdateParkingRowPropertiesDialog, (ParkingRowDetails *row, int32_t mode), (row, mode), kServiceAbsent) \
  T(9400, GONE_UI, int32_t, ShowParkingBayPropertiesDialog, (void *owner, ParkingRowDetails *row, int32_t mode, int32_t number, int32_t *copyTo), (owner, row, mode, number, copyTo), kServiceAbsent) \
  T(9432, GONE_UI, int32_t, UpdateParkingBayPropertiesDialog, (ParkingRowDetails *row, int32_t mode, int32_t number), (row, mode, number), kServiceAbsent) \
  T(9440, GONE_UI, int32_t, ShowParkingIslandPropertiesDialog, (void *owner, ParkingRowDetails *row, int32_t mode, int32_t number, int32_t *copyTo), (owner, row, mode, number, copyTo), kServiceAbsent) \
  T(9448, GONE_UI, int32_t, UpdateParkingIslandPropertiesDialog, (ParkingRowDetails *row, int32_t mode, int32_t number), (row, mode, number), kServiceAbsent)
// clang-format on

namespace {
// Expanding the table inside an unnamed namespace keeps the stubs local to this file. The last
// column of each row gives the answer for an absent service, so callers must expect
// kServiceAbsent, null, 0.0 or false.
VRX_PARKING_STUBS(CLAY_DEFINE_TYPED_STUB)
}  // namespace

namespace {

constexpr double kPi = 3.14159265358979323846;

// The one state record shared by the steps and the drag callback, so one command can run at a
// time. Follow points store the address of its list as their owner; the record must therefore stay
// where it is while points exist.
ParkingRowCommandData StaticCommandData = [] {
  ParkingRowCommandData data{};
  data.FollowPoints = LinkedList{};
  return data;
}();

// Texts of the commands (user-interface ids).
constexpr int32_t kPromptChars = 2048;
constexpr int32_t kPickPromptChars = 500;
constexpr int32_t kTextNoParkingRow = 169;
constexpr int32_t kTextNoBays = 142;
constexpr int32_t kTextLineTooShort = 499;
constexpr int32_t kTextWrongObjectRow = 146;
constexpr int32_t kHighlightColour = -1;  // a highlighted temporary vector
constexpr uint32_t kSkipBaySidesOffset = 38404;  // the engine setting that always skips the bay-sides step
constexpr const char16_t *kParkingRowHyperlink = u"ParkingRow";

// Dialog modes.
constexpr int32_t kDialogShow = 0, kDialogEdit = 1, kDialogSides = 2;
constexpr int32_t kRowDialogAnotherRow = 2;  // the row dialog's answer when the user asks for another row

using KerbVertex = ParkingVertexDetails;
KerbVertex *First(const ParkingRowDetails *row) { return static_cast<KerbVertex *>(row->Vertices.Head); }
KerbVertex *Last(const ParkingRowDetails *row) { return static_cast<KerbVertex *>(row->Vertices.Tail); }
KerbVertex *Next(const KerbVertex *v) { return static_cast<KerbVertex *>(v->Header.Next); }
// A null row counts as 0 vertices, so the tests for fewer than two also cover a row that is gone.
int32_t VertexCount(const ParkingRowDetails *row) {
  int32_t n = 0;
  for (KerbVertex *v = row ? First(row) : nullptr; v; v = Next(v)) ++n;
  return n;
}
const FollowPts *NextFollow(const FollowPts *p) { return static_cast<const FollowPts *>(p->Header.Next); }
const FollowPts *PrevFollow(const FollowPts *p) { return static_cast<const FollowPts *>(p->Header.Prev); }
int32_t FollowCount(const LinkedList &list) {
  int32_t n = 0;
  for (auto *p = static_cast<const FollowPts *>(list.Head); p; p = NextFollow(p)) ++n;
  return n;
}

// The record type is checked before the cast: null or any other kind of entity gives null, which
// callers treat as no row.
ParkingRowDetails *AsRow(void *object) {
  auto *record = static_cast<MelbrinCadEntity *>(object);
  return record && record->Header.StructID == STRUCTID_ParkingRowDetails ? reinterpret_cast<ParkingRowDetails *>(record)
                                                                         : nullptr;
}

// The row's millimetre factor: drawing units per micrometre (0 counts as 1).
double DistanceFactor(const ParkingRowDetails *row) {
  const double f = row ? row->HostData.DBUnitToDwgDistanceFactor : 0.0;
  return f == 0.0 ? 1.0 : f;
}
// Row angles are stored in thousandths of a degree: 90000 becomes pi / 2.
double StdAngleOf(int32_t dbAngle) { return double(dbAngle) * kPi / 180000.0; }
// The angle difference b - a folded into (-pi, pi].
double AngleDifference(double a, double b) {
  // From 170 to -170 degrees the plain difference is -340, which one full turn brings to 20. fmod
  // keeps the value under a full turn either way, so one correction is enough.
  double d = std::fmod(b - a, 2.0 * kPi);
  if (d <= -kPi) d += 2.0 * kPi;
  if (d > kPi) d -= 2.0 * kPi;
  return d;
}
double Direction(const sPoint &a, const sPoint &b) { return std::atan2(b.y - a.y, b.x - a.x); }
double PlanDistance2(const sPoint &a, const sPoint &b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// The head is tested because an empty list has nothing to release. Resetting the list afterwards
// keeps the freed points out of reach.
void FreeFollowPoints(ParkingRowCommandData &data) {
  if (data.FollowPoints.Head) ReleaseListMemory(data.FollowPoints.Head, nullptr, __FILE__, __LINE__);
  data.FollowPoints = LinkedList{};
}

// Adds at the tail, so the list order is the order of the path. The bulge belongs to the segment
// that starts at this point. Without memory the answer is null and the list is unchanged.
FollowPts *AppendFollowPoint(ParkingRowCommandData &data, const sPoint &point, double bulge) {
  auto *p = static_cast<FollowPts *>(AllocateMemory(STRUCTID_FollowPts, int32_t(sizeof(FollowPts)), __FILE__, __LINE__));
  if (!p) return nullptr;
  p->Point = point;
  p->Bulge = bulge;
  p->Header.Prev = data.FollowPoints.Tail;
  p->Header.Next = nullptr;
  p->Header.OwnerList = &data.FollowPoints;
  if (data.FollowPoints.Tail) static_cast<FollowPts *>(data.FollowPoints.Tail)->Header.Next = p;
  else data.FollowPoints.Head = p;
  data.FollowPoints.Tail = p;
  return p;
}

void UnlinkFollowPoint(ParkingRowCommandData &data, FollowPts *p) {
  // Missing neighbours mean the list's head or tail has to move instead. The point is freed here,
  // so a caller walking the list must fetch the next one before the call.
  auto *prev = static_cast<FollowPts *>(p->Header.Prev);
  auto *next = static_cast<FollowPts *>(p->Header.Next);
  if (prev) prev->Header.Next = next;
  else data.FollowPoints.Head = next;
  if (next) next->Header.Prev = prev;
  else data.FollowPoints.Tail = prev;
  p->Header.Next = p->Header.Prev = nullptr;
  p->Header.OwnerList = nullptr;
  ReleaseMemory(p, __FILE__, __LINE__);
}

// A new vertex at point after the last (atStart: before the first; special-bay ranges then move up one
// vertex, so that each stays on its segment).
KerbVertex *AddRowVertex(ParkingRowDetails *row, const sPoint &point, double bulge, bool atStart) {
  // The new vertex is expected at the tail of the row's list, and the start case below relies on
  // that.
  KerbVertex *v = CreateParkingVertexDetails(row);
  if (!v) return nullptr;
  v->Point = point;
  v->Bulge = bulge;
  // A vertex that is alone in the row is already first and last, so there is nothing to move.
  if (atStart && First(row) != v) {
    // Moves the vertex from tail to head: A, B, new becomes new, A, B. A special-bay range on
    // vertex 2 then reads 3, while a number of 0 or less stays as it is.
    auto *before = static_cast<KerbVertex *>(v->Header.Prev);
    before->Header.Next = nullptr;
    row->Vertices.Tail = before;
    v->Header.Prev = nullptr;
    v->Header.Next = row->Vertices.Head;
    static_cast<KerbVertex *>(row->Vertices.Head)->Header.Prev = v;
    row->Vertices.Head = v;
    for (auto *range = static_cast<ParkingSpecialBayDetails *>(row->SpecialBays.Head); range;
         range = static_cast<ParkingSpecialBayDetails *>(range->Header.Next))
      if (range->VertexNumber > 0) ++range->VertexNumber;
  }
  return v;
}

void DropRowVertices(ParkingRowDetails *row) {
  while (KerbVertex *v = First(row)) {
    KerbVertex *gone = v;
    // The loop ends only if each drop takes the vertex out of the row, so any other answer stops
    // it instead of trying the same vertex for ever. The pointer passed is a copy, as the call
    // takes its address.
    if (DropParkingVertexDetails(&gone) != 1) break;
  }
}

// The row's entity identifier, when it has one in the drawing.
bool RowEntityId(const ParkingRowDetails *row, VdDbObjectId *id) {
  return row && GetCADObjectId(&row->HostData.HostEntityID, id) == 1 && !id->isNull();
}

// Deletes the row: through the host when it is a drawing object, else as a plain record.
void DeleteRow(ParkingRowDetails *&row) {
  // The pointer is taken by reference and ends null, so passing data.Row also clears the shared
  // state, and EndChain then leaves the deleted row alone.
  if (!row) return;
  VdDbObjectId id;
  if (RowEntityId(row, &id)) {
    auto *object = reinterpret_cast<MelbrinCadEntity *>(row);
    DeleteMelbrinCadEntity(&object);
  } else {
    DropParkingRow(&row);
  }
  row = nullptr;
}

// ---- the chain ------------------------------------------------------------------------------------------------

struct ChainStep {
  // A command runs as a chain of such steps. RunStart, RunPick and RunDrag each handle one kind
  // and return the next step, and kResult ends the chain with its result. Returning steps instead
  // of calling on keeps the stack flat however many points the user picks.
  enum Kind { kResult, kStart, kPick, kDrag } kind = kResult;
  int32_t result = 0;
  int32_t command = 0;
  ParkingRowDetails *row = nullptr;
  ParkingRowDetails *source = nullptr;  // kStart
  DrawingSettings *settings = nullptr;  // kStart
  int32_t prompt = 0, secondPrompt = 0, curves = 0;
  // Tells a base point at the origin from no base point at all.
  bool hasBase = false;
  sPoint base{};
};

ChainStep Result(int32_t result) {
  ChainStep step;
  step.result = result;
  return step;
}
ChainStep StartStep(DrawingSettings *settings, ParkingRowDetails *row, int32_t command, ParkingRowDetails *source) {
  ChainStep step;
  step.kind = ChainStep::kStart;
  step.settings = settings;
  step.row = row;
  step.command = command;
  step.source = source;
  return step;
}
// The pick step of the row command (a pick of the object the row follows).
ChainStep StartInteractiveSelectObjectForParkingRow(int32_t command, int32_t prompt, int32_t secondPrompt,
                                                    int32_t curves, ParkingRowDetails *row) {
  ChainStep step;
  step.kind = ChainStep::kPick;
  step.command = command;
  step.prompt = prompt;
  step.secondPrompt = secondPrompt;
  step.curves = curves;
  step.row = row;
  return step;
}
// The drag step of the row command.
ChainStep StartInteractiveCreateParkingRow(int32_t command, int32_t prompt, const sPoint *base,
                                           ParkingRowDetails *row) {
  ChainStep step;
  step.kind = ChainStep::kDrag;
  step.command = command;
  step.prompt = prompt;
  step.hasBase = base != nullptr;
  // The point is copied, because callers pass the address of a point that belongs to the drag step
  // just ended.
  if (base) step.base = *base;
  step.row = row;
  return step;
}

struct ChainEnd {
  // Set once RunStart has a row to work on. EndChain saves, selects or deletes data.Row only then,
  // so a cancelled pick or a road cut leaves the rows alone.
  bool started = false;
};

int32_t RowPickPrompt(int32_t command) {
  switch (command) {
    case 4010: return 176;
    case 4020: return 174;
    case 4030: return 175;
    case 4050: return 177;
    case 4080: return 178;
    case 7012: return 200;
    default: return 173;
  }
}

// Asked before a pick, so that the user gets a message instead of a prompt that nothing in the
// drawing can answer.
bool DrawingHasRows(DrawingSettings *settings) {
  if (MelbrinCadEntityExistsInDrawing(settings, STRUCTID_ParkingRowDetails) == 1) return true;
  DisplayCADMsg(kTextNoParkingRow, nullptr, nullptr);
  return false;
}

// A custom-object pick of a parking row: the row, or null when cancelled.
ParkingRowDetails *PickRow(int32_t prompt, int32_t wrongObject) {
  const std::u16string text = UserInterfaceText(prompt, kPickPromptChars);
  const std::u16string wrong = UserInterfaceText(wrongObject, kPickPromptChars);
  void *picked = nullptr;
  sPoint at{};
  // A cancelled pick and an object of another kind both come back as null.
  if (UserSelectMelbrinCadEntity(STRUCTID_ParkingRowDetails, text.c_str(), wrong.c_str(), &picked, &at) != 1) return nullptr;
  return AsRow(picked);
}

ChainStep RunStart(ParkingRowCommandData &data, ChainEnd &end, const ChainStep &step) {
  const int32_t command = step.command;
  ParkingRowDetails *row = step.row;
  // The old selection goes before the command starts; EndChain selects the row when the command
  // ends.
  _impDropCurrentSelectionSet(0);
  data.Settings = step.settings;
  data.Row = row;
  data.Command = command;
  // The road cut works on a line and not on one row, so it branches off before a row is asked for.
  // 7006 takes the line from a picked object, 7005 from two points picked in steps 7029 and 7030.
  if (command == 7005 || command == 7006) {
    if (!DrawingHasRows(step.settings)) return Result(0);
    if (command == 7006) return StartInteractiveSelectObjectForParkingRow(7006, 170, 145, 170, row);
    data.Row = nullptr;
    return StartInteractiveCreateParkingRow(7029, 161, nullptr, nullptr);
  }
  // Without a row the user picks one and the same command starts again with it, passing through
  // here a second time with the row set.
  if (!row) {
    if (!DrawingHasRows(step.settings)) return Result(0);
    ParkingRowDetails *picked = PickRow(RowPickPrompt(command), kTextWrongObjectRow);
    if (!picked) return Result(0);
    return StartStep(step.settings, picked, command, step.source);
  }
  end.started = true;
  // A row without a drawing entity (a new one) becomes a parking-row entity now: the drag tool drags
  // entities.
  VdDbObjectId id;
  // A row already in the drawing goes through the insert-or-undo call before the command changes
  // it; a new one is placed in the drawing by the save.
  if (RowEntityId(row, &id)) InsertMelbrinCadEntityIntoDwgOrSaveUndoData(row);
  else _impSaveParkingRowToDrawing(row);

  switch (command) {
    case 4010: {
      MelbrinCadEntity *copy = nullptr;
      if (CopyMelbrinCadEntity(reinterpret_cast<void **>(&copy), row, 0) != 1 || !AsRow(copy)) return Result(-1);
      // From here data.Row is the copy, so the drag moves the copy and a cancelled 4011 deletes
      // it, while the original keeps its place.
      data.Row = AsRow(copy);
      InsertMelbrinCadEntityIntoDwgOrSaveUndoData(copy);
      return StartInteractiveCreateParkingRow(4011, 167, nullptr, data.Row);
    }
    case 4020:
    case 4030: {
      auto *object = reinterpret_cast<MelbrinCadEntity *>(row);
      const int32_t result = command == 4020 ? DeleteMelbrinCadEntity(&object) : _impExplodeMelbrinCadEntity(&object);
      // The row may no longer exist after either call, so both pointers are cleared and EndChain
      // has nothing to save.
      data.Row = nullptr;
      data.SecondRow = nullptr;
      return Result(result);
    }
    case 4040: return StartInteractiveCreateParkingRow(4041, 153, nullptr, row);
    case 4050: return StartInteractiveCreateParkingRow(4051, 163, nullptr, row);
    case 4080: return StartInteractiveCreateParkingRow(4081, 164, nullptr, row);
    case 7003: return StartInteractiveCreateParkingRow(7020, 162, nullptr, row);
    case 7004:
      // With a source given, the pick is skipped and the source's vertices become the follow
      // points at once. A row cannot be parallel to itself, so that case asks for an object.
      if (step.source && step.source != row) {
        CopySelectedRowValuesForParallelParkingRow(&data, row, step.source, nullptr);
        if (FollowCount(data.FollowPoints) < 2) return Result(0);
        return StartInteractiveCreateParkingRow(7022, 160, &data.StartPoint, row);
      }
      return StartInteractiveSelectObjectForParkingRow(7004, 171, 144, 0, row);
    case 7007: {
      const int32_t answer = ShowParkingRowPropertiesDialog(nullptr, row, kDialogEdit);
      if (answer != kRowDialogAnotherRow) return Result(answer);
      ParkingRowDetails *other = PickRow(172, kTextWrongObjectRow);
      if (!other) return Result(0);
      // The first row is saved before the dialog moves on to the other one, because data.Row will
      // then name the new row and EndChain saves only that.
      SaveParkingRowToDrawing(row);
      return StartStep(step.settings, other, 7007, nullptr);
    }
    case 7008: return StartInteractiveCreateParkingRow(7033, 149, nullptr, row);
    case 7009: return StartInteractiveCreateParkingRow(7031, 168, nullptr, row);
    case 7010: return StartInteractiveCreateParkingRow(7025, 165, nullptr, row);
    case 7011: return StartInteractiveCreateParkingRow(7027, 166, nullptr, row);
    case 7012:
      // The first row waits here while the second is picked; step 7035 joins the second into it.
      data.SecondRow = row;
      return StartInteractiveSelectObjectForParkingRow(7035, 201, kTextWrongObjectRow, 0, row);
    default: return Result(-1);  // a sub-command these commands do not run
  }
}

ChainStep RunPick(ParkingRowCommandData &data, const ChainStep &step) {
  data.Command = step.command;
  data.PromptId = step.prompt;
  data.SecondPromptId = step.secondPrompt;
  data.CurvesMessageId = step.curves;
  // Lets the message for a line that is too short appear once more for the newly picked object.
  data.TooShortShown = 0;
  ParkingRowDetails *row = step.row;
  int32_t keyword = 0;
  sPoint picked{};
  switch (step.command) {
    case 7004: {
      data.SourceRow = nullptr;
      FreeFollowPoints(data);
      ParkingRowDetails *source = nullptr;
      if (UserSelectObject(0, 0, nullptr, step.prompt, step.secondPrompt, step.curves, row, &keyword,
                           &data.FollowPoints, &picked, nullptr, &source, nullptr, nullptr, nullptr) != 1)
        return Result(0);
      // A picked parking row supplies its own vertices, so points the pick may have collected are
      // dropped first; otherwise the path would hold both. Another object leaves its points in the
      // list, and its first one becomes the start.
      if (source && source != row) {
        FreeFollowPoints(data);
        CopySelectedRowValuesForParallelParkingRow(&data, row, source, nullptr);
      } else if (data.FollowPoints.Head) {
        data.StartPoint = static_cast<FollowPts *>(data.FollowPoints.Head)->Point;
      }
      // One point makes no segment, and without a segment there is no direction to offset along.
      if (FollowCount(data.FollowPoints) < 2) return Result(0);
      return StartInteractiveCreateParkingRow(7022, 160, &data.StartPoint, row);
    }
    case 7006: {
      FreeFollowPoints(data);
      if (UserSelectObject(0, 0, nullptr, step.prompt, step.secondPrompt, step.curves, row, &keyword,
                           &data.FollowPoints, &picked, nullptr, nullptr, nullptr, nullptr, nullptr) != 1)
        return Result(0);
      if (FollowCount(data.FollowPoints) < 2) return Result(0);
      return Result(InsertParkingRoadCut(data.Settings, &data.FollowPoints));
    }
    case 7035: {
      ParkingRowDetails *second = PickRow(step.prompt, step.secondPrompt);
      if (!second) return Result(0);
      // The joined row is the first one, and it is the row EndChain saves and selects.
      data.Row = data.SecondRow;
      return Result(JoinParkingRows(data.SecondRow, &second));
    }
    default: {
      ParkingRowDetails *other = PickRow(step.prompt, step.secondPrompt);
      if (!other) return Result(0);
      // Each remaining pick command asks for a row and starts over with it.
      return StartStep(data.Settings, other, step.command, nullptr);
    }
  }
}

// Grips are numbered from 1, so 0 can stand for none.
int32_t GripNumber(const DwgEntityGrip *grip) { return grip ? int32_t(grip->GripIndex) : 0; }

// Grips numbered from 1: one per vertex (islands), or one per bay in the middle of the bay (bays).
void MakeVertexGrips(ParkingRowDetails *row) {
  uint32_t number = 1;
  for (KerbVertex *v = First(row); v; v = Next(v), ++number)
    NewDwgEntityGrip(&row->HostData.Grips, reinterpret_cast<DwgEntity *>(row), 0, number, &v->Point, 0, nullptr);
}
void MakeBayGrips(ParkingRowDetails *row) {
  uint32_t number = 1;
  for (auto *bay = static_cast<ParkingBayDetails *>(row->Bays.Head); bay;
       bay = static_cast<ParkingBayDetails *>(bay->Header.Next), ++number) {
    // Both side lines are taken without offset, zone, pull-back or extension, so the grip sits on
    // the plain bay.
    sPoint start0{}, end0{}, start1{}, end1{};
    GetBaySidePoints(row, bay, 0, 0.0, 0, 0.0, &start0, 0.0, &end0);
    GetBaySidePoints(row, bay, 1, 0.0, 0, 0.0, &start1, 0.0, &end1);
    const sPoint middle{(start0.x + end1.x) / 2.0, (start0.y + end1.y) / 2.0, 0.0};
    NewDwgEntityGrip(&row->HostData.Grips, reinterpret_cast<DwgEntity *>(row), 0, number, &middle, 0, nullptr);
  }
}
void ResetGrips(ParkingRowDetails *row) {
  row->HostData.GripsOnly = 1;
  // The active grip points into the list, so it is cleared before the list is released.
  row->HostData.ActiveGrip = nullptr;
  ReleaseDwgEntityGripList(&row->HostData.Grips);
}

ChainStep FinishDrag(ParkingRowCommandData &data, int32_t cancelled, int32_t picked, const sPoint &point);

ChainStep RunDrag(ParkingRowCommandData &data, const ChainStep &step) {
  ParkingRowDetails *row = step.row;
  const int32_t command = step.command;
  // The drag callback chooses its action by this command and works on the shared data, so all of
  // it must be set before the drag starts.
  data.Command = command;
  data.Row = row;
  data.BasePoint = step.hasBase ? step.base : sPoint{};
  data.PromptId = step.prompt;
  const std::u16string prompt = UserInterfaceText(step.prompt, kPromptChars);
  if (row) {
    row->HostData.GripsOnly = 0;
    // Both modes are set afresh for every drag, which also clears what an earlier step left on the
    // row.
    row->PickSideMode = command == 7023 ? 1 : 0;
    row->PickEndMode = command == 7025 || command == 7027 ? 1 : 0;
    switch (command) {
      case 7031:
      case 7032:
        ResetGrips(row);
        MakeVertexGrips(row);
        if (command == 7031) ShowParkingIslandPropertiesDialog(nullptr, row, kDialogShow, 0, nullptr);
        break;
      case 7033:
      case 7034:
        // Without bays there would be no grips to choose from, so the command ends with a message.
        if (!row->Bays.Head) {
          DisplayCADMsg(kTextNoBays, nullptr, nullptr);
          return Result(0);
        }
        ResetGrips(row);
        MakeBayGrips(row);
        if (command == 7033) ShowParkingBayPropertiesDialog(nullptr, row, kDialogShow, 0, nullptr);
        break;
      case 4041:
        ResetGrips(row);
        DefineParkingRowGrips(row, &row->HostData.Grips);
        break;
      default: break;
    }
  }
  // Starts as cancelled, so a row whose entity is missing or cannot be opened ends the step like a
  // cancelled drag.
  int32_t picked = 0, cancelled = 1;
  sPoint point{};
  // These steps need only a point and drag no entity. 7030 passes the base point along, since its
  // point is the second end of a line.
  if (command == 4051 || command == 4081 || command == 7029 || command == 7030) {
    picked = UserSelectPoint(nullptr, prompt.c_str(), nullptr, &point, command == 7030 ? &data.BasePoint : nullptr) == 1
                 ? 1
                 : 0;
    cancelled = picked ? 0 : 1;
  } else {
    VdDbObjectId id;
    VdDbEntity *entity = nullptr;
    if (RowEntityId(row, &id) && vdbOpenObject(entity, id, VdOpenMode::kForRead) == Vd_eOk) {
      const int32_t dragged = StartOstrMelbrinGeneralJig(&data, &UpdateParkingRowObjectBeingEdited, entity, 1,
                                                         prompt.c_str(), nullptr, nullptr,
                                                         step.hasBase ? &data.BasePoint : nullptr, &picked, &point);
      // Closed before the save, which opens the same entity for writing.
      entity->close();
      // The row the drag may have replaced (a deleted copy) is looked up afresh.
      if (data.Row) _impSaveParkingRowToDrawing(data.Row);
      FlushCADGraphics();
      cancelled = dragged == 1 ? 0 : 1;
    }
  }
  return FinishDrag(data, cancelled, picked, point);
}

// The end of a created row: deleted below two vertices; else the bay sides, unless skipped.
ChainStep FinishRow(ParkingRowCommandData &data) {
  ParkingRowDetails *row = data.Row;
  // The row is deleted through data.Row, so the shared pointer is null afterwards and the chain
  // ends with nothing to save.
  if (VertexCount(row) < 2) {
    DeleteRow(data.Row);
    return Result(0);
  }
  // Interlock modes 2 and 3, or the engine setting, leave out the step in which the cursor chooses
  // the sides.
  const bool skip = (gGlobals && GVInt32(gGlobals, kSkipBaySidesOffset) != 0) || row->BayInterlockMode == 2 ||
                    row->BayInterlockMode == 3;
  if (skip) return Result(1);
  return StartInteractiveCreateParkingRow(7023, 159, nullptr, row);
}

ChainStep FinishGripDialog(ParkingRowCommandData &data, bool bays) {
  ParkingRowDetails *row = data.Row;
  // The callback set this grip while the cursor moved. Its number is the vertex or bay the dialog
  // edits, so the grips must not be rebuilt before the dialog has been called.
  const DwgEntityGrip *grip = row ? row->HostData.ActiveGrip : nullptr;
  const int32_t selectCommand = bays ? 7033 : 7031, selectPrompt = bays ? 149 : 168;
  const int32_t copyCommand = bays ? 7034 : 7032, copyPrompt = bays ? 148 : 150;
  // Nothing was near enough to be chosen, so the same question is put again.
  if (!grip) return StartInteractiveCreateParkingRow(selectCommand, selectPrompt, nullptr, row);
  int32_t copyTo = 0;
  const int32_t answer = bays ? ShowParkingBayPropertiesDialog(nullptr, row, kDialogEdit, GripNumber(grip), &copyTo)
                              : ShowParkingIslandPropertiesDialog(nullptr, row, kDialogEdit, GripNumber(grip), &copyTo);
  if (answer == 1) {
    RecalcParkingRow(row);
    _impSaveParkingRowToDrawing(row);
    // The dialog can ask for the values to be copied; the copy step then lets the user pick the
    // targets. Otherwise the selection step comes back, and the loop goes on until a drag ends
    // without a point.
    if (copyTo) return StartInteractiveCreateParkingRow(copyCommand, copyPrompt, nullptr, row);
  }
  return StartInteractiveCreateParkingRow(selectCommand, selectPrompt, nullptr, row);
}

ChainStep FinishDrag(ParkingRowCommandData &data, int32_t cancelled, int32_t picked, const sPoint &point) {
  const int32_t command = data.Command;
  ParkingRowDetails *row = data.Row;
  // There are three endings: cancelled, ended with a point (picked is 1), and ended without a
  // point (both 0). The last usually means the user has finished, so the cases below answer it
  // differently from a cancel.
  if (cancelled) {
    // A copy that was never placed does not stay on top of its original.
    if (command == 4011) DeleteRow(data.Row);
    // A new row whose kerb has fewer than two points is dropped at the chain's end: Esc left the command
    // undone, and it failed (with two points or more the row is kept, as far as it goes).
    if ((command == 7020 || command == 7021) && VertexCount(row) < 2) return Result(-1);
    return Result(0);
  }
  switch (command) {
    case 4011:
      if (picked) return Result(1);
      DeleteRow(data.Row);
      return Result(0);
    // Grip editing alternates: 4041 chooses a grip, 4042 moves it and returns to 4041, until 4041
    // ends without a point.
    case 4041: return picked ? StartInteractiveCreateParkingRow(4042, 152, nullptr, row) : Result(1);
    case 4042: return StartInteractiveCreateParkingRow(4041, 153, nullptr, row);
    case 4051: return picked ? StartInteractiveCreateParkingRow(4052, 156, &point, row) : Result(1);
    case 4081: return picked ? StartInteractiveCreateParkingRow(4082, 157, &point, row) : Result(1);
    case 7020:
    case 7021:
      // Each point picked becomes the base of the next drag. Ending without a point finishes the
      // row.
      if (picked) return StartInteractiveCreateParkingRow(7021, 158, &point, row);
      return FinishRow(data);
    case 7022:
      // Ending without a point asks for offset 0. With a source row, CalcOffsetRowPoints raises
      // that to the least distance at which the two rows fit side by side; if no line can be made,
      // the new row is deleted.
      if (!picked && CalcOffsetRowPoints(&data, row, data.SourceRow, 0.0) == -1) {
        DeleteRow(data.Row);
        return Result(0);
      }
      return FinishRow(data);
    case 7025: return picked ? StartInteractiveCreateParkingRow(7026, 154, nullptr, row) : Result(1);
    case 7027: return picked ? StartInteractiveCreateParkingRow(7028, 155, nullptr, row) : Result(1);
    case 7029:
      if (!picked) return Result(1);
      // Starts the line afresh, so that the list holds exactly the two points of 7029 and 7030
      // when the cut is made.
      FreeFollowPoints(data);
      AppendFollowPoint(data, point, 0.0);
      return StartInteractiveCreateParkingRow(7030, 147, &point, nullptr);
    case 7030: {
      if (!picked) return Result(1);
      AppendFollowPoint(data, point, 0.0);
      const sPoint &a = static_cast<FollowPts *>(data.FollowPoints.Head)->Point;
      const sPoint &b = static_cast<FollowPts *>(data.FollowPoints.Tail)->Point;
      const VdGePoint3d from(a.x, a.y, 0.0), to(b.x, b.y, 0.0);
      // Both points are reduced to z 0 and the same two are used for both draws, as the second
      // draw has to cover the first exactly.
      vdedGrDraw(from, to, kHighlightColour);
      const int32_t result = InsertParkingRoadCut(data.Settings, &data.FollowPoints);
      // Drawn again, the highlighted line goes.
      vdedGrDraw(from, to, kHighlightColour);
      return Result(result);
    }
    case 7031:
    case 7033:
      if (!picked) return Result(1);
      return FinishGripDialog(data, command == 7033);
    // Copying repeats for each target picked, and ending without a point leads back to the
    // selection step.
    case 7032: return picked ? StartInteractiveCreateParkingRow(7032, 150, nullptr, row) : StartInteractiveCreateParkingRow(7031, 168, nullptr, row);
    case 7034: return picked ? StartInteractiveCreateParkingRow(7034, 148, nullptr, row) : StartInteractiveCreateParkingRow(7033, 149, nullptr, row);
    default: return Result(1);
  }
}

int32_t EndChain(ParkingRowCommandData &data, const ChainEnd &end, int32_t result) {
  // Result 3 goes straight back: the row is not saved, and the shared data, grips and dialogs stay
  // as they are.
  if (result == 3) return 3;
  ParkingRowDetails *row = data.Row;
  if (end.started && row) {
    // A row needs two vertices to have a segment. The local pointer is cleared along with
    // data.Row, so the tidy-up does not touch a deleted row.
    if (VertexCount(row) < 2) {
      DeleteRow(data.Row);
      row = nullptr;
    } else {
      _impSaveParkingRowToDrawing(row);
      _impMakeCurrentSelectionSetEqualMelbrinCadEntity(row);
    }
  }
  // Comes last because it clears data.Row and releases the follow points that the steps needed.
  TidyUpParking(&data, row);
  return result;
}

// ---- geometry of the samples ------------------------------------------------------------------------------

// The arc of a bulged segment a-b: centre, radius and the signed included angle.
struct Arc {
  sPoint centre{};
  double radius = 0.0, sweep = 0.0;
};
// The bulge is the tangent of a quarter of the included angle. With a at (0, 0), b at (2, 0) and
// bulge 0.4142, the sweep is 90 degrees, the radius 1.414, the apothem 1 and the centre (1, 1).
// The bulge must not be 0 and the points must differ, or the divisions have no result.
Arc ArcOf(const sPoint &a, const sPoint &b, double bulge) {
  Arc arc;
  arc.sweep = 4.0 * std::atan(bulge);
  const double chord = std::sqrt(PlanDistance2(a, b));
  const double half = arc.sweep / 2.0;
  arc.radius = chord / (2.0 * std::fabs(std::sin(half)));
  // The centre lies off the chord's middle, to the left for an anticlockwise arc.
  const double apothem = chord / (2.0 * std::tan(half));
  const double along = Direction(a, b);
  arc.centre = {(a.x + b.x) / 2.0 - std::sin(along) * apothem, (a.y + b.y) / 2.0 + std::cos(along) * apothem, 0.0};
  return arc;
}
// Squared plan distance from p to segment a-b (bulge: its arc), and whether p lies on the segment's left.
double SegmentDistance2(const sPoint &a, const sPoint &b, double bulge, const sPoint &p, bool *left) {
  // A segment without length takes the straight branch as well, because no arc can be formed on
  // it; its distance is then that to point a.
  if (bulge == 0.0 || PlanDistance2(a, b) == 0.0) {
    const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    // Beyond the ends the nearest place is the end point. For a (0, 0), b (10, 0) and p (12, 3), t
    // is 1.2 and becomes 1, so the squared distance is 4 + 9 = 13, and p lies on the left.
    t = std::clamp(t, 0.0, 1.0);
    const sPoint foot{a.x + t * dx, a.y + t * dy, 0.0};
    *left = dx * (p.y - a.y) - dy * (p.x - a.x) > 0.0;
    return PlanDistance2(foot, p);
  }
  const Arc arc = ArcOf(a, b, bulge);
  const double fromCentre = std::sqrt(PlanDistance2(arc.centre, p));
  // Inside the circle is the left of an anticlockwise arc.
  *left = bulge > 0.0 ? fromCentre < arc.radius : fromCentre > arc.radius;
  const double start = Direction(arc.centre, a);
  const double at = AngleDifference(start, Direction(arc.centre, p));
  const bool within = arc.sweep > 0.0 ? (at >= 0.0 && at <= arc.sweep) : (at <= 0.0 && at >= arc.sweep);
  if (within) return (fromCentre - arc.radius) * (fromCentre - arc.radius);
  // Outside the arc's angle the nearest place on it is one of its ends.
  return std::min(PlanDistance2(a, p), PlanDistance2(b, p));
}

// The direction at the start (atEnd: the end) of the segment a-b with bulge.
double SegmentDirection(const sPoint &a, const sPoint &b, double bulge, bool atEnd) {
  // An arc's tangent differs from its chord by half the included angle. A chord pointing east with
  // bulge 1 leaves at -90 degrees and arrives at 90.
  const double chord = Direction(a, b);
  const double half = 2.0 * std::atan(bulge);
  return atEnd ? chord + half : chord - half;
}

// Drops a follow point that coincides with the one before it (x and y within tolerance): a segment
// without length has no direction to offset along.
void DropRepeatedFollowPoints(ParkingRowCommandData &data, double tolerance) {
  for (auto *p = static_cast<FollowPts *>(data.FollowPoints.Head); p;) {
    // Fetched before the point can be freed. The previous point is read from the list, so in a run
    // of repeats each one is compared with the last point kept.
    auto *next = static_cast<FollowPts *>(p->Header.Next);
    const auto *prev = static_cast<const FollowPts *>(p->Header.Prev);
    if (prev && std::fabs(p->Point.x - prev->Point.x) < tolerance && std::fabs(p->Point.y - prev->Point.y) < tolerance)
      UnlinkFollowPoint(data, p);
    p = next;
  }
}

// Drops, wherever two consecutive straight segments of the follow points run in exactly opposite
// directions, the point after the turn.
void DropReversals(ParkingRowCommandData &data) {
  for (auto *p = static_cast<FollowPts *>(data.FollowPoints.Head); p && p->Header.Next;) {
    auto *b = static_cast<FollowPts *>(p->Header.Next);
    auto *c = static_cast<FollowPts *>(b->Header.Next);
    if (!c) break;
    // Both segments must be straight, as an arc's direction is not that of its chord.
    if (p->Bulge == 0.0 && b->Bulge == 0.0) {
      const double l1 = std::sqrt(PlanDistance2(p->Point, b->Point)), l2 = std::sqrt(PlanDistance2(b->Point, c->Point));
      if (l1 > 0.0 && l2 > 0.0) {
        const double dot = ((b->Point.x - p->Point.x) * (c->Point.x - b->Point.x) +
                            (b->Point.y - p->Point.y) * (c->Point.y - b->Point.y)) /
                           (l1 * l2);
        // The dot product of the unit directions is -1 for an exact reversal. (0, 0), (10, 0), (4,
        // 0) gives 10 * -6 / 60 = -1, so (4, 0) goes. The tolerance covers turns within about 2.5
        // degrees of it.
        if (std::fabs(dot + 1.0) < 0.001) {
          UnlinkFollowPoint(data, c);
          // Stays on the same point, because the point that has moved up may reverse as well.
          continue;
        }
      }
    }
    p = b;
  }
}

// The offset of the cursor from the nearest follow-point segment (positive on its left).
double CursorOffset(const ParkingRowCommandData &data, const sPoint &cursor) {
  // Negative stands for no segment yet, as a squared distance cannot be. At equal distance the
  // earlier segment keeps its side.
  double best = -1.0;
  bool bestLeft = true;
  for (auto *p = static_cast<const FollowPts *>(data.FollowPoints.Head); p && NextFollow(p); p = NextFollow(p)) {
    bool left = true;
    const double d = SegmentDistance2(p->Point, NextFollow(p)->Point, p->Bulge, cursor, &left);
    if (best < 0.0 || d < best) {
      best = d;
      bestLeft = left;
    }
  }
  // With fewer than two follow points there is no line to measure from, and the offset is 0.
  if (best < 0.0) return 0.0;
  return bestLeft ? std::sqrt(best) : -std::sqrt(best);
}

// The bay-sides choice from the cursor: both sides on the row line, else the side the cursor lies on.
void ChooseBaySides(ParkingRowDetails *row, const sPoint &cursor) {
  KerbVertex *first = First(row), *last = Last(row);
  // An empty row or a single vertex has no segment, and the sides stay as they are.
  if (!first || first == last) return;
  double best = PlanDistance2(first->Point, cursor);
  KerbVertex *segment = first;  // the segment that decides the side
  const double toLast = PlanDistance2(last->Point, cursor);
  if (toLast < best) {
    best = toLast;
    // Two different ends mean that the last vertex has one before it, which starts the final
    // segment.
    segment = static_cast<KerbVertex *>(last->Header.Prev);
  }
  bool left = true;
  SegmentDistance2(segment->Point, Next(segment)->Point, segment->Bulge, cursor, &left);
  for (KerbVertex *v = first; Next(v); v = Next(v)) {
    bool l = true;
    const double d = SegmentDistance2(v->Point, Next(v)->Point, v->Bulge, cursor, &l);
    // A segment must be strictly nearer than the closest end, so when the cursor lies beyond an
    // end, the side taken from the end segment stands.
    if (d < best) {
      best = d;
      left = l;
    }
  }
  double path0 = 0.0, side0 = 0.0, path1 = 0.0, side1 = 0.0;
  GetParkingRowSideValues(row, 0, &path0, &side0, nullptr);
  GetParkingRowSideValues(row, 1, &path1, &side1, nullptr);
  // Half the depth of the deeper side: depths of 5 and 4 give 2.5, so a cursor nearer than 2.5 to
  // the row line turns both sides on. The distance is a square, so the threshold is squared for
  // the comparison.
  const double threshold = std::max(path0 + side0, path1 + side1) / 2.0;
  if (best < threshold * threshold) {
    row->Sides[0].Enabled = row->Sides[1].Enabled = 1;
  } else {
    // Side 0 is the left of the row's direction, side 1 the right.
    row->Sides[0].Enabled = left ? 1 : 0;
    row->Sides[1].Enabled = left ? 0 : 1;
  }
}

// The nearest grip made the selected one; its number, 0 when none.
int32_t SelectNearestGrip(ParkingRowDetails *row, const sPoint *cursor) {
  // The result points into the row's grip list, so it holds only until the grips are reset or
  // released.
  row->HostData.ActiveGrip = SelectDwgEntityGrip(&row->HostData.Grips, cursor, 0.0);
  return GripNumber(row->HostData.ActiveGrip);
}

}  // namespace

ParkingRowCommandData *GetParkingCommandDataPtr() { return &StaticCommandData; }

int32_t _impStartInteractiveParkingRowCommandInHost(DrawingSettings *settings, ParkingRowDetails *row,
                                                    int32_t command, ParkingRowDetails *source) {
  ParkingRowCommandData &data = StaticCommandData;
  // Cleared once per command, so the message for a line that is too short can appear again in
  // each.
  data.TooShortShown = 0;
  ChainEnd end;
  ChainStep step = StartStep(settings, row, command, source);
  // Each turn runs one step and replaces it with the step it returned. EndChain runs once
  // afterwards, whichever step ended the chain.
  while (step.kind != ChainStep::kResult) {
    switch (step.kind) {
      case ChainStep::kStart: step = RunStart(data, end, step); break;
      case ChainStep::kPick: step = RunPick(data, step); break;
      case ChainStep::kDrag: step = RunDrag(data, step); break;
      case ChainStep::kResult: break;
    }
  }
  return EndChain(data, end, step.result);
}

// The drag calls this with the cursor, and it changes the row according to data->Command, which
// RunDrag set. Typed input arrives in value with valueGiven set. A wrong object, missing data or a
// missing cursor answers -1 and changes nothing.
int32_t UpdateParkingRowObjectBeingEdited(void *context, MelbrinCadEntity *object, int32_t, sPoint *cursor,
                                          int32_t valueGiven, double value) {
  auto *data = static_cast<ParkingRowCommandData *>(context);
  ParkingRowDetails *row = AsRow(object);
  if (!row || !data || !cursor) return -1;
  switch (data->Command) {
    case 4082: {
      // A typed angle takes precedence; otherwise the angle is the direction from the base point
      // to the cursor.
      const double turn = valueGiven ? value : Direction(data->BasePoint, *cursor);
      RotateMelbrinCadEntity(row, &data->BasePoint, turn);
      break;
    }
    case 4052: MoveMelbrinCadEntityViaPoints(row, &data->BasePoint, cursor); break;
    case 4011:
      if (KerbVertex *first = First(row)) {
        // A copy, because the move changes the first vertex while it still needs the starting
        // point.
        sPoint from = first->Point;
        MoveMelbrinCadEntityViaPoints(row, &from, cursor);
      }
      break;
    case 4041: SelectNearestGrip(row, cursor); break;
    case 4042:
      if (row->HostData.ActiveGrip) MoveParkingRowGrip(row, row->HostData.ActiveGrip, cursor);
      break;
    case 7020:
      AddRowVertex(row, *cursor, 0.0, false);
      UpdateParkingRowPropertiesDialog(row, kDialogShow);
      RecalcParkingRow(row);
      break;
    case 7021: {
      KerbVertex *last = Last(row);
      // 300000 micrometres are 300 mm, so with a factor of 0.001 the distance is 300 drawing
      // units. A point that close to the last vertex moves that vertex instead of adding a very
      // short segment.
      const double snap = 300000.0 * DistanceFactor(row);
      if (last && PlanDistance2(last->Point, *cursor) <= snap * snap) last->Point = *cursor;
      else AddRowVertex(row, *cursor, 0.0, false);
      UpdateParkingRowPropertiesDialog(row, kDialogShow);
      RecalcParkingRow(row);
      break;
    }
    case 7022: {
      UpdateParkingRowPropertiesDialog(row, kDialogShow);
      double offset = value;
      if (!valueGiven) {
        // Only needed for an offset taken from the cursor, where a line that doubles back on
        // itself would leave the side undecided.
        DropReversals(*data);
        offset = CursorOffset(*data, *cursor);
      }
      if (CalcOffsetRowPoints(data, row, data->SourceRow, offset) == -1) return -1;
      break;
    }
    case 7023:
      // With fewer than two vertices there is no segment to tell the sides by.
      if (VertexCount(row) >= 2) {
        ChooseBaySides(row, *cursor);
        UpdateParkingRowPropertiesDialog(row, kDialogSides);
        RecalcParkingRow(row);
      }
      break;
    case 7025:
    // Keeps the place where the row was picked; 7026 and 7028 work from it in the next drag.
    case 7027: row->PickPoint = *cursor; break;
    case 7026:
      if (ExtendParkingRow(row, &row->PickPoint, cursor) == 1) RecalcParkingRow(row);
      break;
    case 7028: {
      KerbVertex *first = First(row), *last = Last(row);
      if (!first) break;
      // The end nearer to the picked place grows. At equal distance the vertex goes after the last
      // one.
      const bool atStart = PlanDistance2(row->PickPoint, first->Point) < PlanDistance2(row->PickPoint, last->Point);
      AddRowVertex(row, *cursor, 0.0, atStart);
      RecalcParkingRow(row);
      break;
    }
    case 7031:
    case 7032: {
      const int32_t number = SelectNearestGrip(row, cursor);
      if (!number) break;
      if (data->Command == 7031) {
        UpdateParkingIslandPropertiesDialog(row, kDialogEdit, number);
      } else {
        UpdateParkingIslandPropertiesDialog(row, kDialogShow, number);
        // Only the copy step changes the row here, so only it recalculates; the selection step
        // just shows the island under the cursor.
        RecalcParkingRow(row);
      }
      break;
    }
    case 7033:
    case 7034: {
      const int32_t number = SelectNearestGrip(row, cursor);
      if (!number) break;
      if (data->Command == 7033) {
        UpdateParkingBayPropertiesDialog(row, kDialogEdit, number);
      } else {
        UpdateParkingBayPropertiesDialog(row, kDialogShow, number);
        RecalcParkingRow(row);
      }
      break;
    }
    default: break;  // 7029, 7030: plain point picks
  }
  return 1;
}

int32_t TidyUpParking(ParkingRowCommandData *data, ParkingRowDetails *row) {
  if (row) {
    // Cleared before the grip list it points into is released. The grip and pick modes are reset
    // with it, so the row is left with no trace of the command.
    row->HostData.ActiveGrip = nullptr;
    row->HostData.GripsOnly = 0;
    ReleaseDwgEntityGripList(&row->HostData.Grips);
    row->PickEndMode = 0;
    row->PickSideMode = 0;
    // An erased row is left alone and not deleted twice. The call clears only this function's own
    // pointer; data->Row is cleared below.
    if (IsMelbrinCadEntityErased(row, 1) != 1 && VertexCount(row) < 2) DeleteRow(row);
  }
  if (data) {
    FreeFollowPoints(*data);
    data->Row = nullptr;
    data->SecondRow = nullptr;
    data->SourceRow = nullptr;
  }
  KillParkingRowPropertiesDialog();
  KillParkingBayPropertiesDialog();
  KillParkingIslandPropertiesDialog();
  return 1;
}

// Adds the source's vertices to the follow points without emptying the list, so a caller that may
// have points in it must free them first.
int32_t CopySelectedRowValuesForParallelParkingRow(ParkingRowCommandData *data, ParkingRowDetails *row,
                                                   ParkingRowDetails *source, const sPoint *start) {
  if (!data || !row || !source) return 1;
  data->SourceRow = source;
  for (KerbVertex *v = First(source); v; v = Next(v)) AppendFollowPoint(*data, v->Point, v->Bulge);
  if (start) data->StartPoint = *start;
  else if (data->FollowPoints.Head) data->StartPoint = static_cast<FollowPts *>(data->FollowPoints.Head)->Point;
  // The values are crossed because the rows face each other: the row's side 0 takes them from the
  // source's side 1 and the other way round.
  row->Sides[0].DirectionOfTravel = source->Sides[1].DirectionOfTravel;
  row->Sides[1].DirectionOfTravel = source->Sides[0].DirectionOfTravel;
  // Measured from the opposite side, an angle becomes its supplement: 60000 on the source becomes
  // 120000 on the row.
  row->Sides[0].StartCurbAngle = 180000 - source->Sides[1].StartCurbAngle;
  row->Sides[0].EndCurbAngle = 180000 - source->Sides[1].EndCurbAngle;
  row->Sides[1].StartCurbAngle = 180000 - source->Sides[0].StartCurbAngle;
  row->Sides[1].EndCurbAngle = 180000 - source->Sides[0].EndCurbAngle;
  UpdateParkingRowPropertiesDialog(row, kDialogEdit);
  return 1;
}

int32_t OffsetFromFollowPoint(ParkingRowCommandData *, ParkingRowDetails *row, ParkingRowDetails *source,
                              const FollowPts *point, double d, sPoint *out) {
  if (!point || !out) return -1;
  *out = point->Point;
  const FollowPts *prev = PrevFollow(point), *next = NextFollow(point);
  // A zero offset or a lone point leaves the point where it is, already stored in out.
  if (d == 0.0 || (!prev && !next)) return 1;
  // A positive distance lies on the left, side 0, and a negative one on the right, side 1.
  const int32_t s = d < 0.0 ? 1 : 0;
  double a = 0.0, distance = d;
  if (!prev || !next) {
    // An end: along the kerb angle of the source's side, else square to the segment.
    const bool atStart = !prev;
    a = atStart ? SegmentDirection(point->Point, next->Point, point->Bulge, false)
                : SegmentDirection(prev->Point, point->Point, prev->Bulge, true);
    double e = kPi / 2.0;
    if (source && source->Sides[s].Enabled) {
      const int32_t value = atStart ? source->Sides[s].StartCurbAngle : source->Sides[s].EndCurbAngle;
      e = StdAngleOf(value);
      int32_t side0 = value, side1 = 180000 - value;
      if (s == 1) {
        // The kerb angle of side 1 is turned into its supplement, so that e is measured the same
        // way for both sides.
        e = kPi - e;
        side0 = 180000 - value;
        side1 = value;
      }
      if (row) {
        (atStart ? row->Sides[0].StartCurbAngle : row->Sides[0].EndCurbAngle) = side0;
        (atStart ? row->Sides[1].StartCurbAngle : row->Sides[1].EndCurbAngle) = side1;
      }
    }
    // d is the distance square to the segment, so along a slanted kerb the way is longer: d 10 at
    // 60 degrees gives 10 / 0.866 = 11.55. At sine 0 no such point exists and d is used as it is.
    const double sine = std::sin(e);
    distance = sine == 0.0 ? d : d / sine;
    a += e;
  } else if (prev->Bulge == 0.0 && point->Bulge == 0.0) {
    // A mitred corner.
    const double in = Direction(prev->Point, point->Point), out2 = Direction(point->Point, next->Point);
    const double mean = in + AngleDifference(in, out2) / 2.0;
    // East then north with d 10: the mean is 45 degrees, a is 135, the sine of the 45 between them
    // is 0.7071 and the distance is 14.14. The corner moves by (-10, 10), which is 10 from both
    // segments.
    a = mean + kPi / 2.0;
    const double sine = std::sin(AngleDifference(out2, a));
    distance = sine == 0.0 ? d : d / sine;
  } else {
    // The normal of the polyline at the vertex: square to the mean of the arriving and leaving tangents.
    const double in = SegmentDirection(prev->Point, point->Point, prev->Bulge, true);
    const double leave = SegmentDirection(point->Point, next->Point, point->Bulge, false);
    a = in + AngleDifference(in, leave) / 2.0 + kPi / 2.0;
  }
  *out = {point->Point.x + distance * std::cos(a), point->Point.y + distance * std::sin(a), point->Point.z};
  return 1;
}

int32_t CalcOffsetRowPoints(ParkingRowCommandData *data, ParkingRowDetails *row, ParkingRowDetails *source,
                            double offset) {
  if (!data || !row) return -1;
  if (source) {
    // Brings the row's own values up to date before its side depths are read.
    RecalcParkingRow(row);
    // An offset of exactly 0 gives no side, so the side of the last offset is kept; without one it
    // is the left.
    const bool leftOfSource = offset > 0.0 || (offset == 0.0 && !(data->Offset < 0.0));
    // A row on the left of the source turns its side 1 to the source's side 0, so those two depths
    // decide the distance.
    const int32_t rowSide = leftOfSource ? 1 : 0, sourceSide = leftOfSource ? 0 : 1;
    double rowPath = 0.0, rowDepth = 0.0, rowAisle = 0.0, sourcePath = 0.0, sourceDepth = 0.0, sourceAisle = 0.0;
    GetParkingRowSideValues(row, rowSide, &rowPath, &rowDepth, &rowAisle);
    GetParkingRowSideValues(source, sourceSide, &sourcePath, &sourceDepth, &sourceAisle);
    // The two rows share one aisle, so the wider counts once. Depths of 5 and 5 with no path and
    // aisles of 6 and 7 give 17: an offset of 10 becomes 17, and one of -10 on the other side
    // becomes -17.
    const double least = rowPath + rowDepth + sourcePath + sourceDepth + std::max(rowAisle, sourceAisle);
    offset = leftOfSource ? std::max(offset, least) : std::min(offset, -least);
  }
  data->Offset = offset;

  const DrawingSettings *settings = row->HostData.Settings ? row->HostData.Settings : data->Settings;
  // Zero or missing units get stand-by values, since f is a divisor and u a factor in each length
  // below.
  double f = settings && settings->DrawingUnits ? settings->DrawingUnits->Factor : 0.0;
  if (f == 0.0) f = 1000000.0;
  double u = settings ? settings->DrawingUnitsPerMasterUnit : 10000.0;
  if (u == 0.0) u = 1.0;
  // Without settings, u is 10000 and f is 1000000, which makes the minimum 40000 drawing units.
  const double minimumLength = 4000000.0 * u / f;

  DropRepeatedFollowPoints(*data, DistanceFactor(row));
  const auto *first = static_cast<const FollowPts *>(data->FollowPoints.Head);
  if (!first || !NextFollow(first)) return -1;
  bool bulges = false;
  // The last point's bulge does not count, because no segment starts there.
  for (const FollowPts *p = first; p; p = NextFollow(p)) bulges = bulges || (NextFollow(p) && p->Bulge != 0.0);

  // The row is rebuilt from the follow points on every call. From here on, an answer of -1 can
  // leave it with no vertices or only some of them.
  DropRowVertices(row);
  // Straight segments with a long enough first one are offset point by point, which also carries
  // over the kerb angles at the ends. Everything else goes through the polyline offset.
  if (!bulges && std::sqrt(PlanDistance2(first->Point, NextFollow(first)->Point)) >= minimumLength) {
    for (const FollowPts *p = first; p; p = NextFollow(p)) {
      sPoint at{};
      if (OffsetFromFollowPoint(data, row, source, p, offset, &at) != 1) return -1;
      KerbVertex *made = AddRowVertex(row, at, p->Bulge, false);
      if (!made) return -1;
      const FollowPts *prev = PrevFollow(p);
      auto *prevVertex = static_cast<KerbVertex *>(made->Header.Prev);
      // A corner whose offset turns the row back on itself ends the row there.
      if (prev && prevVertex && prev->Bulge == 0.0 &&
          std::fabs(AngleDifference(AngleOfFollowPoint(prev), GetParkingVertexAngle(prevVertex))) > kPi / 4.0) {
        // The new segment differs by more than 45 degrees from the one it was offset from. Its end
        // vertex is taken out again, and the vertices before it form the row.
        DropParkingVertexDetails(&made);
        break;
      }
    }
  } else {
    // Interlock mode 2 does not go with this path. Setting it to 0 also means that FinishRow no
    // longer skips the bay sides on its account.
    if (row->BayInterlockMode == 2) row->BayInterlockMode = 0;
    sPLine line;
    for (const FollowPts *p = first; p; p = NextFollow(p)) {
      sPLineVertex *v = NewsPLineVertex(&line, __FILE__, __LINE__);
      if (!v) {
        DropsPLineVertexList(&line);
        return -1;
      }
      v->Point = p->Point;
      v->Bulge = p->Bulge;
    }
    SimplifysPLine(&line, 2000.0 * u / f, 100000.0 * u / f, 0.0005, nullptr, nullptr, 0.0, 0.0);
    // The greatest squared distance between any two vertices measures the extent of the line, not
    // its length, so a tightly curled line counts as short.
    double largest = 0.0;
    for (auto *a = line.GetFirstVertex(); a; a = static_cast<sPLineVertex *>(a->Next))
      for (auto *b = static_cast<sPLineVertex *>(a->Next); b; b = static_cast<sPLineVertex *>(b->Next))
        largest = std::max(largest, PlanDistance2(a->Point, b->Point));
    if (std::sqrt(largest) < 2.0 * minimumLength) {
      // The drag can come here many times, so the flag lets the message appear once per command or
      // pick.
      if (!data->TooShortShown) _impDisplayCADText(UserInterfaceText(kTextLineTooShort, kPromptChars).c_str());
      data->TooShortShown = 1;
      DropsPLineVertexList(&line);
      return -1;
    }
    sPLine offsetLine;
    // The sign is turned because this function counts an offset to the left as positive and the
    // polyline offset counts the other way. Loops are removed, as they would make rows that cross
    // themselves.
    const bool made = CreateOffsetsPline(&offsetLine, &line, -offset, true, false, false);
    DropsPLineVertexList(&line);
    if (!made) {
      // The output list is released on failure too, as it may already hold vertices.
      DropsPLineVertexList(&offsetLine);
      return -1;
    }
    for (auto *v = offsetLine.GetFirstVertex(); v; v = static_cast<sPLineVertex *>(v->Next))
      AddRowVertex(row, v->Point, v->Bulge, false);
    DropsPLineVertexList(&offsetLine);
  }
  // The row has new vertices, so its bays are stale until this runs, and its answer becomes the
  // result.
  return RecalcParkingRow(row);
}

int32_t _impSaveParkingRowToDrawing(ParkingRowDetails *row) {
  if (!row) return 1;
  VdDbObjectId id;
  VdDbEntity *entity = nullptr;
  if (RowEntityId(row, &id)) {
    if (vdbOpenObject(entity, id, VdOpenMode::kForWrite) == Vd_eOk) {
      // The entity already belongs to the drawing, so marking its graphics as changed is enough to
      // have it drawn anew.
      entity->recordGraphicsModified();
      entity->close();
    }
  } else if (VdDbDatabase *database = vdDocDatabase()) {
    entity = static_cast<VdDbEntity *>(CreateParkingEntityOutsideDrawing(reinterpret_cast<MelbrinCadEntity *>(row)));
    if (entity) {
      // The defaults come first, as they would overwrite the layer, linetype, colour and scale set
      // below.
      entity->setDatabaseDefaults(database);
      entity->setLayer(database->clayer());
      entity->setLinetype(u"BYLAYER");
      entity->setColorIndex(kVdColorByLayer);
      entity->setLinetypeScale(database->ltscale());
      SetEntityHardObjectPointers(entity);
      VdDbObjectId added;
      if (InsertEntityIntoModelSpace(database, entity, &added) == 0) {
        // The identifier ties the record to its entity. Later saves and deletes find it through
        // RowEntityId and do not create a second one.
        SetCADObjectIdfromObjectId(&row->HostData.HostEntityID, added);
        AddHyperTextLinkToEntity(entity, kParkingRowHyperlink);
        entity->close();
      } else {
        // The row stays its caller's: the entity that could not be placed lets go of it first.
        ReleaseEntityRecord(entity);
        // An entity that never entered the database is not owned by it, so it is deleted here.
        delete entity;
      }
    }
  }
  WriteDrawingSettingsToDrawing(row->HostData.Settings);
  return 1;
}
