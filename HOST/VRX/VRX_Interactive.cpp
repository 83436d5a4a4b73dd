/*
** The interactive object commands of the full host (see VRX_Interactive.h).
*/
#include "HOST/VRX/VRX_Interactive.h"

#include "HOST/COMMON/HOST_Selection.h"
#include "HOST/COMMON/HOST_Services.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_InteractiveStubs.h"
#include "HOST/VRX/VRX_Jigs.h"
#include "db/DB_HostInterface.h"
#include "drv/DRV_SCVERTEX.h"
#include "dwg/DWG_pline.h"
#include "inc/InteractiveCommandData.h"
#include "inc/LIB_JTN.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The entry, the step runners and the jig callback all share this one object, so commands cannot
// be nested: a second start would replace the first one's object, command and base point. It
// starts value-initialised, so the first FreeFollowPoints finds an empty list.
InteractiveCommandData StaticCommandData = [] {
  InteractiveCommandData data{};
  data.FollowPoints = LinkedList{};
  return data;
}();

// Texts of the entry and the pick steps.
constexpr int32_t kPromptChars = 2048;      // a drag prompt
constexpr int32_t kPickPromptChars = 500;   // the two texts of a pick
constexpr int32_t kSecondPromptAnyObject = 40359;
constexpr int32_t kRoadPrompt = 5357, kRoadWrongObject = 5349;
constexpr int32_t kStandLinePrompt = 11515, kStandLineWrongObject = 11516;
constexpr int32_t kGripPrompt = 40357;
constexpr int32_t kArmReactorKind = 3000;
constexpr int32_t kJunctionDragFlag = 4;  // the junction's flag word while it is dragged or previewed

// The kind a command works on, with its pick prompts and the message shown when the drawing has none.
struct CommandKind {
  int32_t structID, prompt, secondPrompt, noneMessage;
};

// Integer division puts a whole family under one case: 5012 / 100 is 50, 6007 / 100 is 60.
// Everything else falls through with structure ID 0, which ties the pick to no particular kind,
// and takes its prompt from the table below.
CommandKind KindOfCommand(int32_t command) {
  switch (command / 100) {
    case 50: return {STRUCTID_JunctionRoundabout, 40364, 40365, 469};
    case 60: return {STRUCTID_AirportStand, 40362, 40363, 40361};
    case 70: return {STRUCTID_ParkingRowDetails, 40367, 40368, 40366};
    default: break;
  }
  static constexpr struct {
    int32_t command, prompt;
  } kAnyObjectPrompts[] = {{4010, 40353}, {4020, 40354}, {4030, 40358}, {4040, 40357}, {4050, 40356}, {4080, 40355}};
  // Text 1 stays when no row matches, as for 4060 and 4070.
  int32_t prompt = 1;
  for (const auto &row : kAnyObjectPrompts)
    if (row.command == command) prompt = row.prompt;
  return {0, prompt, kSecondPromptAnyObject, 40360};
}

// The steps of a command as data: up to two immediate engine steps (sub-command and the message shown
// when it does not give 1; 0 none), then the drag step (its sub-command and prompt; 0 none).
struct EngineStep {
  int32_t subCommand, failureText;
};
// The immediate sub-commands and the drag sub-command need not equal the key: 5013 first runs
// 5012, then 5013, and drags as 5013, while 4010 drags as 4011. A row with drag command 0 (6007)
// has to be finished by the switch in RunStart, or the command ends with -1.
struct CommandRow {
  int32_t command;
  EngineStep steps[2];
  int32_t dragCommand, dragPrompt;
};

// clang-format off
constexpr CommandRow kCommandRows[] = {
    {4010, {}, 4011, 40385}, {4040, {}, 4041, 40357}, {4050, {}, 4051, 40382}, {4080, {}, 4081, 693},
    {5004, {}, 5004, 5358},
    {5012, {{5012, 5342}}, 5012, 5206},               {5013, {{5012, 5342}, {5013, 5350}}, 5013, 5208},
    {5015, {{5015, 5346}}, 5015, 5332},               {5022, {{5012, 5342}, {5022, 5350}}, 5022, 5337},
    {5023, {}, 5023, 5338},                           {5024, {{5024, 5347}}, 5024, 5339},
    {5025, {{5012, 5342}, {5025, 5350}}, 5025, 5340}, {5026, {{5026, 5343}}, 5026, 5341},
    {5027, {{5012, 5342}, {5027, 5350}}, 5027, 5355}, {5028, {}, 5028, 5344},
    {5029, {{5029, 5359}}, 5029, 5356},               {5035, {{5012, 5342}, {5035, 5350}}, 5035, 5758},
    {5036, {{5036, 5760}}, 5036, 5759},
    {6003, {}, 6003, 11527},                 {6005, {{6005, 0}}, 6005, 11513},     {6006, {{6006, 0}}, 6006, 11514},
    {6007, {{6007, 0}}, 0, 0},               {6008, {{6008, 11509}}, 6008, 11517}, {6009, {{6009, 0}}, 6009, 11519},
    {6010, {{6010, 11509}}, 6010, 11520},    {6011, {{6011, 0}}, 6011, 11522},     {6012, {{6012, 11511}}, 6012, 11523},
    {6013, {{6013, 11511}}, 6013, 11524},    {6014, {{6014, 11509}}, 6014, 11525}, {6015, {{6015, 11512}}, 6015, 11526},
    {6016, {{6016, 0}}, 6016, 11518},        {6017, {{6017, 11510}}, 6017, 11521},
};
// clang-format on

const CommandRow *RowOf(int32_t command) {
  // Commands without immediate steps or a drag of their own, such as 4020, 4060 or 5031, have no
  // row; RunStart handles them in its switch. The row of 4010 must stay, because its case reads
  // the prompt from it without a test.
  for (const CommandRow &row : kCommandRows)
    if (row.command == command) return &row;
  return nullptr;
}

// Accepts null, so a caller can test and cast in one expression, as the EditJunction calls do when
// they pass a type.
bool IsJunction(const MelbrinCadEntity *object) {
  return object && (object->Header.StructID == STRUCTID_JunctionRoundabout ||
                    object->Header.StructID == STRUCTID_JunctionIntersection);
}
// Matches the 50xx rows of kCommandRows. A new junction row must be added here as well, or
// UpdateObjectBeingEdited would do nothing while it is dragged.
bool IsJunctionDragCommand(int32_t c) {
  return c == 5004 || c == 5012 || c == 5013 || c == 5015 || (c >= 5022 && c <= 5029) || c == 5035 || c == 5036;
}
// Decides both which engine function runs the immediate steps and which branch the jig callback
// takes.
bool IsStandCommand(int32_t c) { return c >= 6003 && c <= 6017; }
// Edits after which the junction's controlled drawing objects stay as they are.
bool LeavesControlledObjects(int32_t c) { return (c >= 5022 && c <= 5024) || (c >= 5027 && c <= 5029); }

// May give null, and a kind may leave single functions empty, so callers test the table and then
// the function pointer before a call.
DwgExternalEntityFunctions *KindOf(const MelbrinCadEntity *object) {
  return object ? FindExternalFuncFromID(GetDwgEntityStructIDforMelbrinCadEntity(object)) : nullptr;
}

// Text 0 stays silent; rows such as 6005 and 6009 rely on it.
void ShowFailure(int32_t textID) {
  if (textID) DisplayCADMsg(textID, nullptr, nullptr);
}

// Resetting the list after the release makes a repeated call harmless: it runs after each road
// pick and again in the tidy-up.
void FreeFollowPoints(InteractiveCommandData &data) {
  if (data.FollowPoints.Head) ReleaseListMemory(data.FollowPoints.Head, nullptr, __FILE__, __LINE__);
  data.FollowPoints = LinkedList{};
}

// ---- the chain ----------------------------------------------------------------------------------------------

// One step of a chain, or its result.
struct ChainStep {
  // The kind selects the runner in the driver loop, and kResult ends the loop. A default-made step
  // is therefore a finished one with result 0. The fields are a plain union of what the runners
  // need; each maker fills only those of its kind.
  enum Kind { kResult, kStart, kPick, kDrag } kind = kResult;
  int32_t result = 0;
  int32_t command = 0;
  MelbrinCadEntity *object = nullptr;
  DrawingSettings *settings = nullptr;            // kStart
  int32_t customObject = 0, structID = 0;         // kPick
  int32_t prompt = 0, secondPrompt = 0, curves = 0;
  bool hasBase = false;                           // kDrag
  sPoint base{};
};

ChainStep Result(int32_t result) {
  ChainStep step;
  step.result = result;
  return step;
}
ChainStep StartStep(DrawingSettings *settings, MelbrinCadEntity *object, int32_t command) {
  ChainStep step;
  step.kind = ChainStep::kStart;
  step.settings = settings;
  step.object = object;
  step.command = command;
  return step;
}
// customObject 1 picks a program object and then starts the command on it; 0 picks a drawing
// object (a road or a line) for the program object already being edited, which is passed along in
// object.
ChainStep PickStep(int32_t customObject, int32_t structID, int32_t command, int32_t prompt, int32_t secondPrompt,
                   int32_t curves, MelbrinCadEntity *object) {
  ChainStep step;
  step.kind = ChainStep::kPick;
  step.customObject = customObject;
  step.structID = structID;
  step.command = command;
  step.prompt = prompt;
  step.secondPrompt = secondPrompt;
  step.curves = curves;
  step.object = object;
  return step;
}
// The base is copied because FinishDrag hands in a point that is a local of RunDrag and is gone
// when the next drag runs. hasBase keeps "no base" apart from a base at the origin: only with it
// does the jig get a base point.
ChainStep DragStep(int32_t command, int32_t prompt, const sPoint *base, MelbrinCadEntity *object) {
  ChainStep step;
  step.kind = ChainStep::kDrag;
  step.command = command;
  step.prompt = prompt;
  step.hasBase = base != nullptr;
  if (base) step.base = *base;
  step.object = object;
  return step;
}

// What the driver knows of the chain for its end: the command of the last start with an object.
struct ChainEnd {
  // Stays false when the first pick is cancelled, so EndChain then saves and selects nothing. Each
  // later start overwrites the command: a 5023 that carries on as 5022 ends as 5022.
  bool started = false;
  int32_t command = 0;
};

// The immediate engine steps of a row: 1, or 0 after the failing step's message.
int32_t RunImmediateSteps(InteractiveCommandData &data, const CommandRow &row, MelbrinCadEntity *object) {
  // The last argument 1 marks the immediate call; the jig callback passes the cursor and 0 to the
  // same functions. A later step runs only after the earlier one gave exactly 1: for 5013 a
  // failing 5012 shows text 5342 and step 5013 is not run.
  for (const EngineStep &step : row.steps) {
    if (!step.subCommand) continue;
    sPoint zero{};
    int32_t result = 0;
    if (IsStandCommand(row.command))
      result = AirportStandProcessSimpleCommand(&data, reinterpret_cast<AirportStand *>(object), step.subCommand,
                                                &zero, 1);
    else
      result = JunctionProcessSimpleCommand(reinterpret_cast<Junction *>(object), step.subCommand, &zero, 1);
    if (result != 1) {
      ShowFailure(step.failureText);
      return 0;
    }
  }
  return 1;
}

// The properties dialog of the object's kind. 1.
int32_t ShowProperties(MelbrinCadEntity *object) {
  // The dialogs' own results are dropped, so closing one without a change still counts as done.
  // Command 5006 differs: it returns what EditJunction gives.
  switch (object->Header.StructID) {
    case STRUCTID_PathHeader:
      ConfigurePath(nullptr, reinterpret_cast<PathHeader *>(object), 4060, 0, 0);
      break;
    case STRUCTID_ParkingRowDetails:
      ShowParkingRowPropertiesDialog(nullptr, reinterpret_cast<ParkingRowDetails *>(object), 1);
      break;
    case STRUCTID_AirportStand:
      EditStand(nullptr, object->HostData.ID, 0);
      break;
    default:
      if (IsJunction(object))
        EditJunction(nullptr, reinterpret_cast<Junction *>(object)->Type, object->HostData.ID, 0, nullptr);
      break;
  }
  return 1;
}

// Without an object this hands over to a pick, and RunPick comes back here with the same command
// and the picked object. With one it runs the immediate steps, saves undo data, and then either
// finishes in the switch or goes on to a pick or drag. Repeating commands pass through here again
// on each round.
ChainStep RunStart(InteractiveCommandData &data, ChainEnd &end, const ChainStep &step) {
  const int32_t command = step.command;
  MelbrinCadEntity *object = step.object;
  data.Settings = step.settings;
  const CommandKind kind = KindOfCommand(command);
  _impDropCurrentSelectionSet(0);
  data.Entity = object;
  if (!object) {
    // Asked before the prompt, so the user is not told to pick something the drawing does not
    // contain.
    if (MelbrinCadEntityExistsInDrawing(step.settings, kind.structID) != 1) {
      DisplayCADMsg(kind.noneMessage, nullptr, nullptr);
      return Result(0);
    }
    return PickStep(1, kind.structID, command, kind.prompt, kind.secondPrompt, 0, nullptr);
  }
  // Recorded before the immediate steps, so that a chain ended by a failing step still has its
  // object saved and selected in EndChain.
  end.started = true;
  end.command = command;

  const CommandRow *row = RowOf(command);
  if (row && RunImmediateSteps(data, *row, object) != 1) return Result(0);
  // Leaves before the undo and insert call below; the dialog's result is the result of the
  // command.
  if (command == 5006) {
    const int32_t confirmed =
        EditJunction(nullptr, IsJunction(object) ? reinterpret_cast<Junction *>(object)->Type : 0,
                     object->HostData.ID, 0, nullptr);
    return Result(confirmed);
  }
  // A new object stays hidden until it has a position: UpdateObjectBeingEdited clears the byte
  // with the first drag sample.
  if (command == 5004 || command == 6003) object->HostData.Hidden = 1;
  // A copy command does not change its source, so only the copy is inserted, in the case below.
  if (command != 4010) InsertMelbrinCadEntityIntoDwgOrSaveUndoData(object);

  switch (command) {
    case 4010: {
      MelbrinCadEntity *copy = nullptr;
      // From here on the state refers to the copy, so EndChain saves and selects the copy and a
      // cancelled drag deletes it, not the source.
      if (CopyMelbrinCadEntity(reinterpret_cast<void **>(&copy), object, 0) != 1 || !copy) return Result(-1);
      // The copy service has made the copy a drawing object of its own, with its own reference: cleared
      // and inserted again, one record would belong to two drawing objects.
      data.Entity = copy;
      InsertMelbrinCadEntityIntoDwgOrSaveUndoData(copy);
      return DragStep(4011, row->dragPrompt, nullptr, copy);
    }
    case 4020:
    case 4030: {
      // Both calls may do away with the object. The state is emptied whatever they return, so
      // EndChain does not save or select a record that is gone.
      const int32_t result = command == 4020 ? DeleteMelbrinCadEntity(&object) : _impExplodeMelbrinCadEntity(&object);
      data.Entity = nullptr;
      data.PickedEntity = nullptr;
      return Result(result);
    }
    case 4060:
      return Result(ShowProperties(object));
    // Nothing is left to do here: making the object the selection is the work of EndChain.
    case 4070:
      return Result(1);
    // Opens the road pick for an existing junction; FinishDrawingObjectPick repeats it until the
    // user stops.
    case 5005:
    case 5010:
      return PickStep(0, kind.structID, command, kRoadPrompt, kRoadWrongObject, 0, object);
    case 6007:
      return PickStep(0, kind.structID, command, kStandLinePrompt, kStandLineWrongObject, 0, object);
    case 5031:
    case 5032:
    case 5033:
    case 5034: {
      const int32_t result =
          ProcessVisibilityNavigation(step.settings, IsJunction(object) ? reinterpret_cast<Junction *>(object) : nullptr,
                                      command);
      object->HostData.SkipControlMaintenance = 1;
      return Result(result);
    }
    default:
      break;
  }
  if (!row || !row->dragCommand) return Result(-1);  // a sub-command this entry does not run
  // These stand drags begin at data.BasePoint, part of the state that their immediate step was
  // given. DragStep copies it here, before RunDrag writes the field again.
  const bool withBase = command >= 6006 && command <= 6017 && command != 6007;
  return DragStep(row->dragCommand, row->dragPrompt, withBase ? &data.BasePoint : nullptr, object);
}

// A polyline through the follow points with their bulges, leaving out a point whose x and y both lie
// within a thousandth of the junction's millimetre of the point kept before it. The first is kept.
void BuildArmPolyline(const InteractiveCommandData &data, const MelbrinCadEntity *junction, sPLine *polyline) {
  // The junction's millimetre is 1000 internal units times its drawing-unit factor (0 counting as 1).
  const double factor = junction ? junction->HostData.DBUnitToDwgDistanceFactor : 0.0;
  // A thousandth of 1000 times the factor is the factor itself: a factor of 0.5 gives a tolerance
  // of 0.5, a factor of 0 gives 1. Without a junction 0.001 is used.
  const double tolerance = junction ? (factor == 0.0 ? 1.0 : factor) : 0.001;
  const FollowPts *kept = nullptr;
  for (auto *p = static_cast<const FollowPts *>(data.FollowPoints.Head); p;
       p = static_cast<const FollowPts *>(p->Header.Next)) {
    // The comparison is with the last point kept, not the last point read, so small steps add up.
    // With tolerance 1 and equal y, the x values 0, 0.6 and 1.2 keep 0 and 1.2. The bulge of a
    // point left out is dropped with it.
    if (kept && std::fabs(p->Point.x - kept->Point.x) < tolerance && std::fabs(p->Point.y - kept->Point.y) < tolerance)
      continue;
    sPLineVertex *vertex = NewsPLineVertex(polyline, __FILE__, __LINE__);
    // Without a new vertex the polyline keeps those made so far.
    if (!vertex) return;
    vertex->Point = p->Point;
    vertex->Bulge = p->Bulge;
    kept = p;
  }
}

// The road picked for a junction becomes a new arm (when the user confirms it); then the same pick again.
ChainStep FinishDrawingObjectPick(InteractiveCommandData &data) {
  if (data.Command != 5005 && data.Command != 5010) return Result(-1);
  auto *junction = IsJunction(data.Entity) ? reinterpret_cast<Junction *>(data.Entity) : nullptr;
  // Without a junction or follow points no undo block is opened and the pick is simply offered
  // again.
  if (junction && data.FollowPoints.Head) {
    // There must be no return between this call and _impEndUndoBlock below, so that the block is
    // closed on each path.
    _impStartUndoBlock();
    // Identifier and name are passed together or not at all; an alignment flag without a valid
    // identifier counts as an ordinary road.
    const bool alignment = data.PickedIsAlignment && data.PickedObjectId.Valid;
    JunctionArm *arm = nullptr;
    bool added = false;
    // The dialog is shown only for an arm that was really made. Until AddJunctionArm gives 1 the
    // arm belongs to this function; a refused dialog or a failed add leaves added false, and the
    // arm is deleted at the end.
    if (CreateJunctionArm(junction, &arm, alignment ? &data.PickedObjectId : nullptr,
                          alignment ? data.PickedName : nullptr) == 1 &&
        ShowAddJunctionArmDialog(nullptr, junction, arm) == 1) {
      OpenMelbrinCadEntityForEdit(junction);
      sPLine polyline;
      BuildArmPolyline(data, junction, &polyline);
      if (AddJunctionArm(junction, arm, 1, &data.PickedPoint, &polyline, 0) == 1) {
        added = true;
        // The link to the picked road carries the arm's index, so it is made only once the arm is
        // part of the junction.
        AddCadObjectChangeReactor(junction, &data.PickedObjectId, kArmReactorKind, 0, arm->ArmIndex, nullptr, nullptr);
        InsertMelbrinCadEntityIntoDwgOrSaveUndoData(junction);
        FlushCADGraphics();
      }
      // The vertices are released whether the arm was added or not.
      DropsPLineVertexList(&polyline);
    }
    // An arm that was not added belongs to nobody: it goes.
    if (arm && !added) DeleteJunctionArm(&arm);
    _impEndUndoBlock();
  }
  // Emptied before the next pick, so that the points of one road do not run into the next.
  FreeFollowPoints(data);
  // Rebuilds the step from the values RunPick stored. The repetition ends only when a pick does
  // not give 1, so 0 is the ordinary end of 5005 and 5010, even after arms were added.
  return PickStep(0, STRUCTID_JunctionRoundabout, data.Command, data.PromptId, data.SecondPromptId,
                  data.CurvesMessageId, data.Entity);
}

// Stores the step's parameters in the command state, since FinishDrawingObjectPick builds the
// repeated pick from them. The picked identifier, name and alignment flag are cleared first, so
// nothing of the previous road carries over to the next.
ChainStep RunPick(InteractiveCommandData &data, const ChainStep &step) {
  data.Command = step.command;
  data.PromptId = step.prompt;
  data.SecondPromptId = step.secondPrompt;
  data.CurvesMessageId = step.curves;
  data.SelectCustomObject = step.customObject;
  std::memset(&data.PickedObjectId, 0, sizeof data.PickedObjectId);
  data.PickedName[0] = 0;
  data.PickedIsAlignment = 0;
  if (step.customObject) {
    // This picker takes finished texts, while UserSelectObject below takes text IDs. The strings
    // are named variables so that their buffers live through the call.
    const std::u16string prompt = UserInterfaceText(step.prompt, kPickPromptChars);
    const std::u16string wrong = UserInterfaceText(step.secondPrompt, kPickPromptChars);
    void *picked = nullptr;
    if (UserSelectMelbrinCadEntity(step.structID, prompt.c_str(), wrong.c_str(), &picked, &data.PickedPoint) != 1)
      return Result(0);
    data.PickedEntity = static_cast<MelbrinCadEntity *>(picked);
    // Goes back to RunStart with the command unchanged and the settings it stored before the pick.
    return StartStep(data.Settings, data.PickedEntity, data.Command);
  }
  int32_t keyword = 0;
  if (UserSelectObject(0, 0, nullptr, step.prompt, step.secondPrompt, step.curves, step.object, &keyword,
                       &data.FollowPoints, &data.PickedPoint, nullptr, nullptr, &data.PickedObjectId,
                       &data.PickedIsAlignment, data.PickedName) != 1)
    return Result(0);
  return FinishDrawingObjectPick(data);
}

// refused: the drag ended on an answer the host could not take (said there), not by Esc.
ChainStep FinishDrag(InteractiveCommandData &data, int32_t cancelled, int32_t picked, const sPoint &point,
                     bool refused = false) {
  MelbrinCadEntity *object = data.Entity;
  const int32_t command = data.Command;
  DwgExternalEntityFunctions *kind = KindOf(object);
  if (command == 4042 && kind && kind->GripEditFinished) kind->GripEditFinished(object, cancelled ? 1 : 0);
  if (cancelled) {
    if (command == 4011 || command == 5004 || command == 6003) {
      // A copy or a new object that was never placed does not stay.
      DeleteMelbrinCadEntity(&object);
      // EndChain reads the object from the state, so it must not find the deleted one there.
      data.Entity = nullptr;
    } else if (command == 4041 || (command == 4042 && refused)) {
      // An answer the grip move could not take ends the grip edit: asking for a grip again would take
      // the lines after it (meant as commands) as answers and refuse each in turn.
      if (kind && kind->GripEditStopped) kind->GripEditStopped(0);
    } else if (command == 4042) {
      // Esc while moving a grip only goes back to choosing one; Esc at that choice ends the
      // command.
      return DragStep(4041, kGripPrompt, nullptr, object);
    }
    return Result(0);
  }
  // A drag that ended without a pick, yet was not cancelled, is done and has no next step.
  if (!picked) return Result(1);
  // Chooses what follows a successful pick. Rotate and move use two drags: the point picked in
  // 4081 or 4051 becomes the base of 4082 or 4052. Grip edit alternates between choosing (4041)
  // and moving (4042) until it is cancelled.
  switch (command) {
    case 4081: return DragStep(4082, 40383, &point, object);
    case 4051: return DragStep(4052, 40384, &point, object);
    case 4041: return DragStep(4042, kGripPrompt, nullptr, object);
    case 4042: return DragStep(4041, kGripPrompt, nullptr, object);
    // A placed junction goes straight on to its roads. The command is 5005 from here, so
    // cancelling the pick no longer deletes the junction.
    case 5004:
      FlushCADGraphics();
      return PickStep(0, STRUCTID_JunctionRoundabout, 5005, kRoadPrompt, kRoadWrongObject, 0, object);
    // The same command starts afresh, with its immediate steps and undo data, until the user
    // cancels or an immediate step fails.
    case 5012: case 5013: case 5015: case 5024: case 5025: case 5026: case 5029: case 5035: case 5036:
      FlushCADGraphics();
      return StartStep(object->HostData.Settings, object, command);
    // After 5023 the chain goes on as 5022, so the next round runs the immediate steps 5012 and
    // 5022, which the row of 5023 does not have. 5028 goes on as 5027 in the same way.
    case 5022: case 5023: return StartStep(object->HostData.Settings, object, 5022);
    case 5027: case 5028: return StartStep(object->HostData.Settings, object, 5027);
    // Goes directly to the drag, with the picked point as base; the immediate step of row 6006 is
    // not run.
    case 6005: return DragStep(6006, 11514, &point, object);
    default: return Result(1);
  }
}

// The state is filled before the jig starts, because UpdateObjectBeingEdited learns the command
// and base point only from there. A step without a base zeroes BasePoint, so no older point
// remains.
ChainStep RunDrag(InteractiveCommandData &data, const ChainStep &step) {
  MelbrinCadEntity *object = step.object;
  data.Command = step.command;
  data.Entity = object;
  data.PromptId = step.prompt;
  data.BasePoint = step.hasBase ? step.base : sPoint{};
  const std::u16string prompt = UserInterfaceText(step.prompt, kPromptChars);
  DwgExternalEntityFunctions *kind = KindOf(object);
  if (object) {
    object->HostData.GripsOnly = step.command == 4041 ? 1 : 0;
    // The grips are rebuilt for every choice, since a move may have shifted them. The active grip
    // is dropped before the list it was chosen from is released. A 4042 step leaves both alone,
    // because it moves the grip chosen in the 4041 step before it.
    if (step.command == 4041) {
      object->HostData.ActiveGrip = nullptr;
      ReleaseDwgEntityGripList(&object->HostData.Grips);
      if (kind && kind->DefineGrips) kind->DefineGrips(object, 0.0, &object->HostData.Grips);
    }
  }
  int32_t picked = 0, cancelled = 0;
  bool refused = false;
  sPoint point{};
  // Asks for a plain point without the jig; no point counts as cancelled.
  if (step.command == 6005) {
    picked = UserSelectPoint(nullptr, prompt.c_str(), nullptr, &point, nullptr) == 1 ? 1 : 0;
    cancelled = picked ? 0 : 1;
  } else {
    VdDbObjectId id;
    VdDbEntity *entity = nullptr;
    if (object && GetCADObjectId(&object->HostData.HostEntityID, &id) == 1 &&
        vdbOpenObject(entity, id, VdOpenMode::kForRead) == Vd_eOk) {
      const int32_t dragged = StartOstrMelbrinGeneralJig(&data, &UpdateObjectBeingEdited, entity, 1, prompt.c_str(),
                                                         nullptr, nullptr, step.hasBase ? &data.BasePoint : nullptr,
                                                         &picked, &point);
      if (kind && kind->GripEditFinished) kind->GripEditFinished(object, dragged == 1 && picked ? 0 : 1);
      // The entity stays open for reading during the whole jig run and is closed before the object
      // is written back.
      entity->close();
      SaveMelbrinCadEntityToDrawing(object);
      FlushCADGraphics();
      // Anything but 1 is cancelled, and a negative result is refused as well. FinishDrag treats
      // the two differently only for 4042.
      cancelled = dragged == 1 ? 0 : 1;
      refused = dragged < 0;
    }
  }
  // Applies to a cancelled drag too.
  if (object && LeavesControlledObjects(step.command)) object->HostData.SkipControlMaintenance = 1;
  return FinishDrag(data, cancelled, picked, point, refused);
}

// The end of a chain that did not stay open: the object written back (but by 5006) and made the
// selection, then the tidy-up.
int32_t EndChain(InteractiveCommandData &data, const ChainEnd &end, int32_t result) {
  // The runners never make a 3 themselves; it can only be passed on from a service, as in 4020,
  // 4030, 5006 and 5031 to 5034.
  if (result == 3) return 3;
  // Read from the state and not from the entry's argument: the chain may have picked the object,
  // replaced it by a copy or deleted it.
  MelbrinCadEntity *object = data.Entity;
  if (end.started && object) {
    if (end.command != 5006) SaveMelbrinCadEntityToDrawing(object);
    _impMakeCurrentSelectionSetEqualMelbrinCadEntity(object);
  }
  TidyUpInteractiveObject(&data, object);
  return result;
}

}  // namespace

// Points to static storage: not null, and not to be freed by the caller.
InteractiveCommandData *GetInteractiveCommandDataPtr() { return &StaticCommandData; }

int32_t _impStartInteractiveCommandInHost(DrawingSettings *settings, void *object, int32_t command) {
  InteractiveCommandData &data = StaticCommandData;
  ChainEnd end;
  ChainStep step = StartStep(settings, static_cast<MelbrinCadEntity *>(object), command);
  // A runner reads the current step by reference and returns its successor by value, which
  // replaces it only after the return. Command 4050 without an object runs start, pick, start,
  // drag 4051, drag 4052 and ends with 1.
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

int32_t UpdateObjectBeingEdited(void *context, MelbrinCadEntity *object, int32_t, sPoint *cursor, int32_t angleGiven,
                                double angle) {
  auto *data = static_cast<InteractiveCommandData *>(context);
  if (!object || !data || !cursor) return -1;
  HostInterfaceData &host = object->HostData;
  host.Hidden = 0;
  const int32_t command = data->Command;
  switch (command) {
    // A typed angle wins over the cursor. Otherwise the turn is the direction from base to cursor:
    // base (0, 0) and cursor (0, 5) give pi / 2. A cursor on the base gives 0.
    case 4082: {
      const double turn =
          angleGiven ? angle : std::atan2(cursor->y - data->BasePoint.y, cursor->x - data->BasePoint.x);
      RotateMelbrinCadEntity(object, &data->BasePoint, turn);
      break;
    }
    case 4052: MoveMelbrinCadEntityViaPoints(object, &data->BasePoint, cursor); break;
    // The copy's drag has no base point, hence the null start.
    case 4011: MoveMelbrinCadEntityViaPoints(object, nullptr, cursor); break;
    // Each sample replaces the choice; the grip found last is the one 4042 moves.
    case 4041: host.ActiveGrip = SelectDwgEntityGrip(&host.Grips, cursor, 0.0); break;
    case 4042: {
      DwgEntityGrip *grip = host.ActiveGrip;
      DwgExternalEntityFunctions *kind = KindOf(object);
      // With no grip chosen, or a kind that cannot move grips, the sample changes nothing and
      // still returns 1.
      if (!grip || !kind || !kind->MoveGrip) break;
      // A grip of another object of the same kind moves that object as in a drag.
      const auto *owner = static_cast<const StructHeader *>(grip->SourceObject);
      // The kind is read through StructHeader, so a grip's source must begin with one. No source,
      // or the object itself, means an ordinary move.
      const bool otherObject = owner && grip->SourceObject != object && owner->StructID == object->Header.StructID;
      // The two bytes are raised only around MoveGrip and then put back, so the object does not
      // keep a drag state it was not in.
      const uint8_t edited = host.EditedInDrag, preview = host.Preview;
      if (otherObject) host.EditedInDrag = host.Preview = 1;
      kind->MoveGrip(object, grip, cursor, nullptr);
      host.EditedInDrag = edited;
      host.Preview = preview;
      break;
    }
    default:
      if (IsJunctionDragCommand(command) && IsJunction(object)) {
        auto *junction = reinterpret_cast<Junction *>(object);
        // A refused position leaves both the flag and the geometry as they were. The flag is
        // settled before RecalculateJunction, so that the recalculation sees whether it works on a
        // dragged or previewed junction or on the real one.
        if (JunctionProcessSimpleCommand(junction, command, cursor, 0) == 1) {
          if (host.EditedInDrag || host.Preview) junction->Flags |= kJunctionDragFlag;
          else junction->Flags &= ~uint32_t(kJunctionDragFlag);
          RecalculateJunction(junction, 0);
        }
      } else if (IsStandCommand(command)) {
        AirportStandProcessSimpleCommand(data, reinterpret_cast<AirportStand *>(object), command, cursor, 0);
      }
      break;
  }
  return 1;
}

int32_t TidyUpInteractiveObject(InteractiveCommandData *data, MelbrinCadEntity *object) {
  if (object) {
    // Cleared before the list is released, as it would otherwise point to a freed grip.
    object->HostData.ActiveGrip = nullptr;
    object->HostData.GripsOnly = 0;
    ReleaseDwgEntityGripList(&object->HostData.Grips);
  }
  // Without a state the object's grips are still tidied.
  if (!data) return 1;
  TidyUpAirportStandCommand(data);
  FreeFollowPoints(*data);
  std::memset(&data->PickedObjectId, 0, sizeof data->PickedObjectId);
  // The state outlives the command, so it must not keep pointers to objects that may be deleted
  // before the next one. Command, settings and prompts keep their old values until the next steps
  // overwrite them.
  data->Entity = nullptr;
  data->PickedEntity = nullptr;
  return 1;
}
