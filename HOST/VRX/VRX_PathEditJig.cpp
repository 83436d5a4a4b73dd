/*
** The path edit tool and its service (see VRX_PathEditJig.h).
*/
#include "HOST/VRX/VRX_PathEditJig.h"

#include "HOST/COMMON/HOST_Selection.h"
#include "HOST/COMMON/HOST_Services.h"
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_DriveLoop.h"
#include "HOST/VRX/VRX_DriveStubs.h"
#include "HOST/VRX/VRX_InteractiveStubs.h"
#include "HOST/VRX/VRX_Jigs.h"
#include "HOST/VRX/VRX_PathJig.h"
#include "HOST/VRX/VRX_PathPoints.h"
#include "HOST/VRX/VRX_PathPositionJig.h"
#include "HOST/VRX/VRX_Zoom.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "general/GEN_POINTS.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "inc/UserInterfaceServices.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdJig.h"
#include "rpt/RPT_GRAPH.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

// Opaque here: grips are reached through pointers that SelectDwgEntityGrip returns from a path's
// grip list, so no definition is needed.
struct DwgEntityGrip;
struct DwgEntityGripList;

// The engine and user-interface services only this tool calls, each through its slot.
// clang-format off
#define VRX_PATH_EDIT_STUBS(T) \
  T(7408, GONE_DRV, int32_t, ClonePathData, (PathHeader *destination, PathHeader *source, int32_t copySections, int32_t shareVehicle, int32_t newNumber), (destination, source, copySections, shareVehicle, newNumber), kServiceAbsent) \
  T(7624, GONE_DRV, int32_t, DefinePathGrips, (PathHeader *path, double gripSize, DwgEntityGripList *list), (path, gripSize, list), kServiceAbsent) \
  T(7632, GONE_DRV, int32_t, MovePathGrip, (PathHeader *path, DwgEntityGrip *grip, const sPoint *point), (path, grip, point), kServiceAbsent) \
  T(7840, GONE_DRV, int32_t, CheckPathClearance, (PathHeader *path, int32_t useWaitDialog), (path, useWaitDialog), kServiceAbsent) \
  T(6264, GONE_CLAY, int32_t, SetActiveGraphOrProfileReport, (PathHeader *path, int32_t kind), (path, kind), kServiceAbsent) \
  T(9560, GONE_UI, int32_t, GetCommandEditOption, (HWND owner, PathHeader *path, int32_t *mode), (owner, path, mode), kServiceAbsent) \
  T(9584, GONE_UI, int32_t, ShowOutlinePromptDialog, (), (), kServiceAbsent) \
  T(9592, GONE_UI, int32_t, UpdatePathBasedOnOutlineValue, (PathHeader *path, PathPoint *point), (path, point), kServiceAbsent) \
  T(9624, GONE_UI, int32_t, HandlePathExportCommand, (HWND owner, PathHeader *path), (owner, path), kServiceAbsent)
// clang-format on

#define VRX_DECLARE_PATH_EDIT_STUB(slot, gone, R, Name, Params, Args, absent) R Name Params;
// The table is expanded twice, first into plain prototypes and then through
// CLAY_DEFINE_TYPED_STUB. The assertion below compares the header's constants with literal numbers
// and not with the table, so a changed user-interface slot has to be changed in all three places.
VRX_PATH_EDIT_STUBS(VRX_DECLARE_PATH_EDIT_STUB)
#undef VRX_DECLARE_PATH_EDIT_STUB
VRX_PATH_EDIT_STUBS(CLAY_DEFINE_TYPED_STUB)

static_assert(UISLOT_GetCommandEditOption == 9560 && UISLOT_ShowOutlinePromptDialog == 9584 &&
                  UISLOT_UpdatePathBasedOnOutlineValue == 9592 && UISLOT_HandlePathExportCommand == 9624,
              "the user-interface rows these stubs read");

namespace {

constexpr uint32_t kInterfaceOptionBitsOffset = 43660;
// A mask and not a bit position: it is ANDed with the option word as it stands.
constexpr int32_t kEditOptionDialogBit = 4;
constexpr uint32_t kDragPreviewOffset = 45380;        // the drag-preview switch
constexpr uint32_t kPreviewReportBitsOffset = 45300;  // the preview report bits of new drags
// Either bit is enough, since Refused() tests the masked value for being non-zero.
constexpr uint32_t kGuidedKinds = 4 | 8;
constexpr int32_t kMessageError = 16;
constexpr int32_t kCursorEntitySelect = 8;
constexpr double kPi = 3.14159265358979323846;

constexpr int32_t kTextOptionPrompt = 375;
constexpr int32_t kTextChoosePath = 365, kTextNotAPath = 403;
constexpr int32_t kTextPickJoint = 362, kTextJointAngle = 401;
constexpr int32_t kTextHeading = 383, kTextSteering = 384, kTextCopy = 385, kTextReportPosition = 386;
constexpr int32_t kTextSecondPoint = 387, kTextLocation = 388, kTextMove = 389, kTextGrip = 390;
constexpr int32_t kTextRotateAngle = 391, kTextRotate = 392;
constexpr int32_t kTextAnimatePosition = 402;
constexpr int32_t kTextOutlinePosition = 237;

// Without global data every setting read here counts as 0, so the option dialog and the drag
// preview are off and undo is not offered.
int32_t GlobalInt32(uint32_t offset) { return gGlobals ? GVInt32(gGlobals, offset) : 0; }

PathSection *FirstSection(PathHeader *path) { return path ? static_cast<PathSection *>(path->Sections.Head) : nullptr; }
// Location index of the path's first point; null without a point or past the vehicle's entries.
UnitLocation *StartLocation(PathHeader *path, int32_t index) {
  // The index runs from 0 to the unit count inclusive, because a point carries one location more
  // than the vehicle has units. A three-unit vehicle therefore accepts 0 to 3 and gets null for 4.
  PathPoint *first = FirstPoint(path);
  if (!first || index < 0 || index > PathUnitCount(path)) return nullptr;
  return &PathPointUnits(first)[index];
}
VdGePoint3d AsHostPoint(const sPoint &p) { return VdGePoint3d(p.x, p.y, p.z); }


// This changes the host's own variables, which affect all later angle input. acquire() therefore
// saves the angle settings before its first pass and restores them after each drag and again at
// the end.
void SetAngleBase(double base) {
  vdSetHostVariable(u"ANGBASE", VdHostVariable{VdHostVariableType::kReal, base, 0, {}, {}});
  vdSetHostVariable(u"ANGDIR", VdHostVariable{VdHostVariableType::kInteger, 0.0, 0, {}, {}});
}


// A host variable read before a pass and written back after it as a 16-bit value.
struct ShortVariable {
  const char16_t *name;
  VdHostVariable value{};
  bool read = false;
  // A failed read leaves the flag false, which turns Set() and WriteBack() into no-ops, so a value
  // that was never obtained is not written to the host.
  void Read() { read = vdGetHostVariable(name, &value) == Vd_eOk; }
  void Set(int32_t integer) const {
    if (!read) return;
    // Works on a copy, so that the value read stays intact for WriteBack().
    VdHostVariable v = value;
    v.integer = integer;
    vdSetHostVariable(name, v);
  }
  void WriteBack() const {
    // The narrowing keeps the low 16 bits as a signed number: 40000 goes back as -25536, while
    // values up to 32767 are unchanged.
    if (read) Set(int16_t(value.integer));
  }
};

bool IsReportMode(int32_t mode) {
  return mode == kEditProfilePosition || mode == kEditInsertProfile || mode == kEditGraphPosition ||
         mode == kEditInsertGraph;
}
bool IsProfileMode(int32_t mode) { return mode == kEditProfilePosition || mode == kEditInsertProfile; }
// The modes that come back to the mode in force after their action.
bool ReturnsToModeInForce(int32_t mode) {
  // The range test relies on the zoom and rotate modes being consecutive enumerators. SetUp() and
  // AfterPick() use the same range, and SetUp() also indexes its step table by it.
  return mode == kEditClickUndo || mode == kEditReports || mode == kEditModel || mode == kEditProperties ||
         (mode >= kEditZoomIn && mode <= kEditRotateZero);
}

// The active report of the kind the mode places (null when the path's active one is of another kind),
// its base point and whether it is placed relative to the path.
SubReport_Header *ActiveReport(PathHeader *path, int32_t mode, sPoint **basePoint, bool *relative) {
  // The outputs are written only when a report is returned. The base point leads into the report
  // itself, so update() moves the report by writing through it.
  SubReport_Header *active = path ? path->CurrentSubReport : nullptr;
  // Any mode that is not a profile mode is taken as a graph mode, so callers have to pass one of
  // the four report modes.
  const int16_t wanted = IsProfileMode(mode) ? STRUCTID_SubReport_Profile : STRUCTID_SubReport_SteeringGraph;
  if (!active || active->Header.StructID != wanted) return nullptr;
  if (wanted == STRUCTID_SubReport_Profile) {
    // The cast depends on the structure ID test above; without it the fields would be read from a
    // report of another layout.
    auto *profile = reinterpret_cast<SubReport_Profile *>(active);
    *basePoint = &profile->BasePoint;
    *relative = (uint32_t(profile->DisplayFlags) & GRAPHDISPLAY_BaseOnPath) != 0;
  } else {
    auto *graph = reinterpret_cast<SubReport_SteeringGraph *>(active);
    *basePoint = &graph->BasePoint;
    *relative = (uint32_t(graph->DisplayFlags) & GRAPHDISPLAY_BaseOnPath) != 0;
  }
  return active;
}

void ClearActiveReport(PathHeader *path) {
  if (!path) return;
  path->CurrentReport = nullptr;
  path->CurrentSubReport = nullptr;
}

// The edit runs as a state machine on mode_. acquire() loops: SetUp() prepares the mode or carries
// it out, a drag calls sampler() for input and update() to apply it, then AfterPick() moves to the
// follow-up mode or NextOption() asks for one. The loop ends at kEditExit or kEditCancel. path_
// can change on the way, through a copy or another chosen path, and is null after an erase.
class ostrPathEditJig : public ostrPathJig {
 public:
  ostrPathEditJig() : ostrPathJig(kEditOptions) {}
  // Returns 1 for a finished edit, 0 for a cancel and -1 for a failure. When the path cannot be
  // opened, the result of openPath() is passed on and nothing else is touched.
  int32_t acquire(int32_t mode, PathHeader *path);

  DragStatus sampler() override;
  bool update() override;

  PathHeader *path() const { return path_; }
  // Compares addresses without reading through them, so it can be asked about a path whose record
  // has gone.
  bool erased(const PathHeader *path) const { return std::find(erased_.begin(), erased_.end(), path) != erased_.end(); }

 private:
  // The order of these entries matters: a keyword is known by its position among the offered ones,
  // not by its text number.
  struct Option {
    int32_t textID;
    int32_t offered;
    int32_t mode;
  };
  std::vector<Option> Options() const;
  void BuildPrompt(const std::vector<Option> &options);
  // Sets the mode up: true when a drag follows; an action without a drag runs here.
  bool SetUp();
  // A guided vehicle or a vertical-clearance path refuses the mode (message box, mode 0): true.
  bool Refused();
  void ModePrompt(int32_t textID) { setDispPrompt(UserInterfaceText(textID, kJigPromptChars).c_str()); }
  void SelectPath();
  void PlaceOutline();
  void Erase(bool explode);
  // The keyword of number status among the offered options: its mode, or -1 for none.
  int32_t KeywordMode(const std::vector<Option> &options, int32_t status) const;
  // Takes a chosen option's mode, remembering the mode in force for those that come back to it.
  void Choose(int32_t mode) {
    // Must be read before mode_ is overwritten. Zooming during a heading drag stores the heading
    // mode here, and AfterPick() puts it back so the drag starts again.
    if (ReturnsToModeInForce(mode)) remembered_ = mode_;
    mode_ = mode;
  }
  // After a pick or an action: the next mode; true when the next option is to be chosen.
  bool AfterPick();
  // The next option: the end of a one-edit run, the edit-option dialog or the command line.
  void NextOption(const std::vector<Option> &options);
  // Ends the edit as failed, saying line when there is one.
  void Unexpected(const char16_t *line) {
    // The line is passed as an argument and not as the format, because it may hold text the user
    // typed, including percent signs.
    if (line) vdutPrintf(u"%ls", line);
    mode_ = kEditCancel;
    result_ = -1;
  }

  // When 1, the drag copy gets no sections of the real path, just a new one made at its first
  // point. Picking a joint uses this.
  int32_t startOnlyCopy_ = 0;
  // Set before each pass so that the first sample counts even if the cursor has not moved;
  // update() clears it.
  int32_t forceUpdate_ = 0;
  int32_t cursorKind_ = 0;
  int32_t inputControls_ = kJigInputControls;
  // storedPoint_ carries the first pick of a two-step edit into its second pass, base_ is the
  // point the host measures from, and dragPoint_ is the last accepted sample.
  VdGePoint3d storedPoint_, base_, dragPoint_;
  double dragAngle_ = 0.0;
  std::u16string keywords_, prompt_;
  // -1 means that no joint is chosen; ArticulationJoint() turns that into the last one.
  int32_t joint_ = -1;
  DrawingSettings *settings_ = nullptr;

  // The mode the command was started with. Anything but kEditOptions makes it a one-edit run,
  // which NextOption() ends after the first completed edit.
  int32_t givenMode_ = 0;
  int32_t remembered_ = kEditOptions;
  int32_t result_ = 1;
  // Kept as bare addresses for erased(), since path_ is set to null once the erase has succeeded.
  std::vector<const PathHeader *> erased_;
};

std::vector<ostrPathEditJig::Option> ostrPathEditJig::Options() const {
  // With no path, just undo and exit can be offered. Undo needs a depth of at least 3, and
  // articulation a vehicle of at least two units.
  const int32_t held = path_ != nullptr;
  return {{376, held, kEditGripSelect},
          {870, held, kEditLocation},
          {871, held, kEditHeading},
          {872, held, kEditSteering},
          {877, held && PathUnitCount(path_) > 1, kEditArticulation},
          {377, held, kEditTrimToStart},
          {378, held, kEditTrimToEnd},
          {379, held, kEditMove},
          {380, held, kEditCopy},
          {381, held, kEditDelete},
          {382, held, kEditExplode},
          {878, held, kEditProperties},
          {879, GlobalInt32(kUndoDepthOffset) > 2, kEditUndo},
          {880, 1, kEditExit}};
}

void ostrPathEditJig::BuildPrompt(const std::vector<Option> &options) {
  int32_t counter = 0;
  // One counter and one keyword list are passed through all these calls, so options have to be
  // added in the order KeywordMode() counts them.
  StartJigPrompt(kTextOptionPrompt, &counter, &keywords_, &prompt_);
  prompt_ += u"[";
  // Each offered option text is followed by "/", the default one standing in "<" and ">".
  for (const Option &option : options) {
    if (!option.offered) continue;
    const std::u16string text = UserInterfaceText(option.textID, kJigOptionTextChars);
    AddJigOption(option.textID, 1, 0, &counter, &keywords_, nullptr);
    // Exit stands last and takes no slash, so option texts A and B with exit text X give
    // [A/B/<X>]: as the prompt's ending.
    prompt_ += option.mode == kEditExit ? u"<" + text + u">" : text + u"/";
  }
  prompt_ += u"]:";
}

int32_t ostrPathEditJig::KeywordMode(const std::vector<Option> &options, int32_t status) const {
  // Options that are not offered take no number. For a held path with a one-unit vehicle,
  // articulation is skipped, so status 5 means trim to start; with two units it means
  // articulation. The same list must be used for building the prompt and for decoding the answer.
  int32_t number = 0;
  for (const Option &option : options)
    if (option.offered && ++number == status) return option.mode;
  return -1;
}

bool ostrPathEditJig::Refused() {
  // path_ must not be null here, which SetUp() ensures before it reaches a mode that calls this.
  // The vehicle is looked at first, so a path that fails on both counts gets the guided-vehicle
  // message.
  const SpineVehicle *vehicle = path_->SpineVehicle;
  int32_t message = 0;
  if (vehicle && (uint32_t(vehicle->SpineVehicleCapability) & kGuidedKinds)) message = kTextGuidedVehicle;
  else if (path_->VerticalClearance) message = kTextVerticalClearancePath;
  if (!message) return false;
  DisplayMsgBox(nullptr, message, 0, kMessageError, nullptr, nullptr);
  // In this mode AfterPick() asks for the next option, which ends a one-edit run and brings a
  // longer one back to its prompt.
  mode_ = kEditOptions;
  return true;
}

void ostrPathEditJig::SelectPath() {
  // The old path is let go before the user picks. If the pick fails, path_ stays null and the loop
  // goes on with the options that need no path.
  closePath();
  ClosePathAfterEdit(path_);
  path_ = nullptr;
  void *object = nullptr;
  const std::u16string prompt = UserInterfaceText(kTextChoosePath, kJigPromptChars);
  const std::u16string wrong = UserInterfaceText(kTextNotAPath, kJigPromptChars);
  if (UserSelectMelbrinCadEntity(STRUCTID_PathHeader, prompt.c_str(), wrong.c_str(), &object, nullptr) != 1 || !object)
    return;
  path_ = static_cast<PathHeader *>(object);
  OpenPathForEdit(path_);
  openPath();
  redrawPath(0);
}

void ostrPathEditJig::PlaceOutline() {
  closePath();
  // The value is 1 while the user picks and 0 while the path is redrawn, so each round of the loop
  // switches it both ways. Any result but 1 from the pick ends the loop, and the value is then
  // left at 0.
  path_->OutlineValue = 1;
  ShowOutlinePromptDialog();
  const std::u16string prompt = UserInterfaceText(kTextOutlinePosition, kJigPromptChars);
  PathPoint *picked = nullptr;
  while (_impSelectPathPoint(path_, path_, prompt.c_str(), 0, &picked) == 1) {
    UpdatePathBasedOnOutlineValue(path_, picked);
    path_->OutlineValue = 0;
    openPath();
    redrawPath(0);
    closePath();
    path_->OutlineValue = 1;
  }
  path_->OutlineValue = 0;
  KillOutlinePromptDialog();
  openPath();
  redrawPath(0);
}

void ostrPathEditJig::Erase(bool explode) {
  closePath();
  // The erase calls take the address of a pointer; a local one is used so that path_ still holds
  // the address for erased_ afterwards.
  auto *record = reinterpret_cast<MelbrinCadEntity *>(path_);
  const int32_t done = explode ? _impExplodeMelbrinCadEntity(&record) : _impDeleteMelbrinCadEntity(&record);
  if (done != 1) {
    // Still in the drawing: held, so that it is closed for editing at the end.
    openPath();
    return;
  }
  erased_.push_back(path_);
  path_ = nullptr;
}

bool ostrPathEditJig::SetUp() {
  // These are reset on each pass because the joint pick changes them, and the next mode would
  // otherwise inherit its cursor and its bare copy.
  cursorKind_ = 0;
  inputControls_ = kJigInputControls;
  startOnlyCopy_ = 0;
  const UnitLocation *start = StartLocation(path_, 0);
  base_ = start ? AsHostPoint(start->Point) : VdGePoint3d();
  // Without a path only the option prompt, undo and the path choice are left.
  if (!path_ && mode_ != kEditOptions && mode_ != kEditUndo && mode_ != kEditSelectPath) mode_ = kEditOptions;
  switch (mode_) {
    case kEditOptions:
      setDispPrompt(prompt_.c_str());
      return true;
    case kEditClickUndo:
      if (Refused()) return false;
      closePath();
      // The undo mark and the saved data have to come before the section is dropped, while the
      // path still holds what an undo must bring back.
      _impMarkSubCommandForUndo(kEditClickUndo);
      SavePathUndoData(path_);
      PathDropSection(path_, LastSection(path_), 1);
      openPath();
      return false;
    case kEditUndo:
      closePath();
      _impSubCommandUndo();
      // Undo is also offered without a path. Then there is nothing to reopen or redraw, and just
      // the temporary graphics are dropped.
      if (path_) {
        openPath();
        redrawPath(0);
      } else {
        _impDropCADTempGraphics();
      }
      _impFlushCADGraphics();
      return false;
    case kEditSelectPath:
      SelectPath();
      return false;
    case kEditReports:
    case kEditModel:
    case kEditProperties:
      closePath();
      ConfigurePath(nullptr, path_, mode_, 0, 0);
      openPath();
      return false;
    case kEditAnimate: {
      closePath();
      PathPoint *point = nullptr;
      const std::u16string prompt = UserInterfaceText(kTextAnimatePosition, kJigPromptChars);
      // Neither the result nor the picked point is used afterwards; the selection is run for what
      // it does while the user picks.
      _impSelectPathPoint(path_, path_, prompt.c_str(), 0, &point);
      openPath();
      redrawPath(0);
      return false;
    }
    case kEditProfilePosition:
    case kEditInsertProfile:
    case kEditGraphPosition:
    case kEditInsertGraph: {
      // acquire() clears the active report when a command starts with an insert mode, so one has
      // to be made active before ActiveReport() can find it.
      if (mode_ == kEditInsertProfile) SetActiveGraphOrProfileReport(path_, STRUCTID_SubReport_Profile);
      if (mode_ == kEditInsertGraph) SetActiveGraphOrProfileReport(path_, STRUCTID_SubReport_SteeringGraph);
      ModePrompt(kTextReportPosition);
      sPoint *position = nullptr;
      bool relative = false;
      if (ActiveReport(path_, mode_, &position, &relative)) {
        const sPoint origin = start ? start->Point : sPoint{};
        // A relative report stores its offset from the path's start. An offset of (10, 5) on a
        // path starting at (100, 200) gives a base point of (110, 205); update() does the reverse.
        base_ = relative ? VdGePoint3d(position->x + origin.x, position->y + origin.y, position->z + origin.z)
                         : AsHostPoint(*position);
      }
      return true;
    }
    case kEditLocation:
      if (Refused()) return false;
      ModePrompt(kTextLocation);
      return true;
    case kEditArticulation: {
      if (Refused()) return false;
      const int32_t units = PathUnitCount(path_);
      // With two units or fewer there is nothing to choose: the joint is units - 1 and the angle
      // is asked for at once. With more, this pass picks the joint and AfterPick() moves on to the
      // angle.
      if (units > 2) {
        ModePrompt(kTextPickJoint);
        cursorKind_ = kCursorEntitySelect;
        startOnlyCopy_ = 1;
        return true;
      }
      mode_ = kEditArticulationAngle;
      joint_ = units - 1;
      [[fallthrough]];
    }
    case kEditArticulationAngle: {
      joint_ = ArticulationJoint(joint_, PathUnitCount(path_));
      ModePrompt(kTextJointAngle);
      const UnitLocation *at = StartLocation(path_, joint_);
      if (at) base_ = AsHostPoint(at->Point);
      const UnitLocation *ahead = StartLocation(path_, joint_ - 1);
      // Makes the host measure from the angle of the unit ahead, so an answer of zero lines the
      // two units up. Joint 0 has no unit ahead and is measured from pi, which matches the half
      // turn update() adds. The user coordinate system's angle is taken off because the host adds
      // its own.
      SetAngleBase((joint_ == 0 ? kPi : (ahead ? ahead->Angle : 0.0)) - UcsAngle());
      return true;
    }
    case kEditSteering: {
      if (Refused()) return false;
      ModePrompt(kTextSteering);
      SpineVehicle *spine = path_->SpineVehicle;
      const int32_t units = PathUnitCount(path_);
      int32_t steered = spine ? spine->SteeredSpineUnit : 0;
      // An index outside the vehicle falls back to the first unit; update() applies the same rule,
      // so both work on the same unit.
      if (steered < 0 || steered >= units) steered = 0;
      const UnitLocation *at = StartLocation(path_, steered);
      if (at && spine && units > 0) {
        // The base point is moved from the unit's location along its angle by this offset. A unit
        // at (0, 0) with angle 0 and an offset of 5 gives (5, 0).
        const double reach = SpineVehicleUnits(spine)[steered].EFSteeredAxleOffset;
        base_ = VdGePoint3d(at->Point.x + reach * std::cos(at->Angle), at->Point.y + reach * std::sin(at->Angle),
                            at->Point.z);
        // Zero steering is the direction opposite to the unit's stored angle, in keeping with the
        // half turn that separates heading and stored angle in update().
        SetAngleBase(at->Angle - UcsAngle() - kPi);
      }
      return true;
    }
    case kEditHeading:
      if (Refused()) return false;
      ModePrompt(kTextHeading);
      return true;
    case kEditTrimToStart:
    case kEditTrimToEnd: {
      closePath();
      const int32_t trimmed = mode_ == kEditTrimToStart ? TrimPathToStart(path_) : TrimPathToEnd(path_);
      openPath();
      redrawPath(0);
      // A position the trim could not take (the pick has said why) fails the command; so does Esc at
      // the position when the trim is the command itself: the path is left as it was, the work undone.
      // Enter leaves it as it was too, as the command's way of ending without a trim.
      if (trimmed == -1 || (trimmed == 0 && givenMode_ == mode_ && LastPathPickCancelled())) result_ = -1;
      return false;
    }
    case kEditPathExtract:
      HandlePathExportCommand(nullptr, path_);
      return false;
    case kEditPlaceOutline:
      PlaceOutline();
      return false;
    case kEditGroundConflict:
      // Tested here instead of through Refused() because a guided vehicle does not rule out this
      // check; just a vertical-clearance path does.
      if (path_->VerticalClearance) {
        DisplayMsgBox(nullptr, kTextVerticalClearancePath, 0, kMessageError, nullptr, nullptr);
        mode_ = kEditOptions;
        return false;
      }
      closePath();
      _impMarkSubCommandForUndo(kEditGroundConflict);
      SavePathUndoData(path_);
      CheckPathClearance(path_, 1);
      openPath();
      redrawPath(0);
      return false;
    case kEditCopy: {
      closePath();
      // The source is closed for editing before it is copied, because path_ then moves to the
      // copy, which is opened in its place. If the copy fails, path_ still names the source and
      // that is opened again.
      ClosePathAfterEdit(path_);
      MelbrinCadEntity *copy = nullptr;
      if (_impCopyMelbrinCadEntity(&copy, reinterpret_cast<MelbrinCadEntity *>(path_), 1) == 1 && copy)
        path_ = reinterpret_cast<PathHeader *>(copy);
      OpenPathForEdit(path_);
      openPath();
      // The base point set at the top of SetUp() belongs to the source, so it is taken again from
      // the copy.
      if (const UnitLocation *copied = StartLocation(path_, 0)) base_ = AsHostPoint(copied->Point);
      ModePrompt(kTextCopy);
      return true;
    }
    case kEditDelete:
    case kEditExplode:
      Erase(mode_ == kEditExplode);
      return false;
    case kEditGripEdit:
    case kEditGripSelect:
      if (Refused()) return false;
      ModePrompt(kTextGrip);
      path_->HostData.GripsOnly = 1;
      // The active grip points into the list, so it is cleared before the list is released and
      // built anew.
      path_->HostData.ActiveGrip = nullptr;
      ReleaseDwgEntityGripList(&path_->HostData.Grips);
      DefinePathGrips(path_, 0.0, &path_->HostData.Grips);
      return true;
    case kEditGripMove:
    case kEditMoveEndPoint:
    case kEditRotateEndPoint:
      ModePrompt(mode_ == kEditRotateEndPoint ? kTextRotateAngle : kTextSecondPoint);
      // The second step measures from the point picked in the first, not from the path's start
      // that was set above.
      base_ = storedPoint_;
      return true;
    case kEditMove:
      ModePrompt(kTextMove);
      return true;
    case kEditRotate:
      ModePrompt(kTextRotate);
      return true;
    default:
      break;
  }
  if (mode_ >= kEditZoomIn && mode_ <= kEditRotateZero) {
    // Indexed by the distance from kEditZoomIn, so the rows must stay in enumerator order: the
    // first mode uses kind 3 with 0.5 and the second kind 3 with 2.0. The path is passed just for
    // rows marked onPath.
    struct ZoomStep {
      int32_t kind;
      double value;
      bool onPath;
    };
    static constexpr ZoomStep kSteps[] = {{3, 0.5, false}, {3, 2.0, false},     {2, 0.0, true}, {1, 0.0, true},
                                          {1, kPi / 4, true}, {1, -kPi / 4, true}, {5, 0.0, true}};
    const ZoomStep &step = kSteps[mode_ - kEditZoomIn];
    _impZoom(step.kind, step.value, step.onPath ? path_ : nullptr);
    return false;
  }
  // A sub-command this tool does not know: the next option.
  mode_ = kEditOptions;
  return false;
}

bool ostrPathEditJig::AfterPick() {
  switch (mode_) {
    case kEditClickUndo:
    case kEditReports:
    case kEditModel:
    case kEditProperties:
      redrawPath(0);
      // Going back to an interrupted edit returns false, so the loop sets that edit up again; true
      // is returned only when the option prompt was in force.
      mode_ = remembered_;
      return mode_ == kEditOptions;
    case kEditAnimate:
    case kEditPathExtract:
    case kEditDelete:
    case kEditExplode:
      // These end the command whatever mode it was started with. After an erase path_ may be null,
      // so nothing is redrawn.
      mode_ = kEditExit;
      return false;
    case kEditProfilePosition:
    case kEditInsertProfile:
    case kEditGraphPosition:
    case kEditInsertGraph:
    case kEditLocation:
    case kEditSteering:
    case kEditHeading:
    case kEditCopy:
    case kEditMoveEndPoint:
    case kEditRotateEndPoint:
      redrawPath(1);
      return true;
    case kEditArticulation:
      mode_ = kEditArticulationAngle;
      return false;
    case kEditArticulationAngle:
      redrawPath(1);
      // A vehicle with several joints goes back to the joint pick, so one joint after another can
      // be set until the user gives an empty answer. With a single joint the edit is complete.
      if (PathUnitCount(path_) > 2) {
        mode_ = kEditArticulation;
        joint_ = -1;
        return false;
      }
      return true;
    case kEditGripEdit:
    case kEditGripSelect:
      mode_ = kEditGripMove;
      return false;
    case kEditGripMove:
      redrawPath(1);
      joint_ = -1;
      // Grip picking and moving alternate in this way, even in a one-edit run, until an empty
      // answer or another option leaves the pair.
      mode_ = kEditGripSelect;
      return false;
    case kEditMove:
      mode_ = kEditMoveEndPoint;
      return false;
    case kEditRotate:
      mode_ = kEditRotateEndPoint;
      return false;
    default:
      break;
  }
  if (mode_ >= kEditZoomIn && mode_ <= kEditRotateZero) {
    redrawPath(0);
    mode_ = remembered_;
    return mode_ == kEditOptions;
  }
  // The option prompt, undo, the path choice, trims, the outline and the ground-conflict check.
  return true;
}

void ostrPathEditJig::NextOption(const std::vector<Option> &options) {
  if (givenMode_ != kEditOptions) {
    mode_ = kEditExit;
    return;
  }
  mode_ = kEditOptions;
  if (GlobalInt32(kInterfaceOptionBitsOffset) & kEditOptionDialogBit) {
    // Starts as kEditOptions. Since mode_ has that value too when Choose() is called below, an
    // option picked here comes back to the prompt and not to an earlier edit.
    int32_t chosen = mode_;
    // Only the dialog's 1 carries an option; 0 (and an absent dialog) ends the command.
    if (GetCommandEditOption(nullptr, path_, &chosen) != 1) {
      mode_ = kEditCancel;
      return;
    }
    if (path_) {
      closePath();
      openPath();
      redrawPath(0);
    }
    Choose(chosen);
    return;
  }
  // The keywords of the option prompt on the command line: the host's status tells an empty answer
  // (the option prompt again, as a drag) from a cancel.
  vdedInitGet(0, keywords_.c_str());
  char16_t answer[kJigOptionTextChars] = {};
  const int32_t status = vdedGetKword(prompt_.c_str(), answer, kJigOptionTextChars);
  // The mode stays kEditOptions, and as the first pass is over by now, the next pass shows the
  // prompt as a drag.
  if (status == kVdRtNone) return;
  if (status == kVdRtCan) {
    mode_ = kEditCancel;
    result_ = 0;
    return;
  }
  int32_t number = 0;
  // The answer is decoded in two steps: FindOption() turns the text into a number, and
  // KeywordMode() turns the number into a mode. A miss in either one, or another status, gives -1.
  const int32_t chosen = status == kVdRtNorm || status == kVdRtKword || status == kVdRtStr
                             ? (FindOption(keywords_.c_str(), answer, &number) == 1 ? KeywordMode(options, number) : -1)
                             : -1;
  if (chosen < 0) {
    Unexpected((u"\"" + std::u16string(answer) + u"\" is not an option of this prompt.\n").c_str());
    return;
  }
  Choose(chosen);
}

int32_t ostrPathEditJig::acquire(int32_t mode, PathHeader *path) {
  path_ = path;
  const int32_t opened = openPath();
  if (opened != 1) return opened;
  AngleSettings angles;
  // Saved before the first SetUp(), which may change the angle base for joints and steering.
  angles.Save();
  _impDropCurrentSelectionSet(0);
  HighlightPath(path_, 1);
  givenMode_ = mode;
  settings_ = CurrentDrawingSettingsPtr();
  delete dragCopy_;
  dragCopy_ = nullptr;
  // Moving an existing report moves the one the user picked: it stays active until the move has taken it
  // (clearing it here would leave the move nothing to find).
  if (mode != kEditProfilePosition && mode != kEditGraphPosition) ClearActiveReport(path_);
  mode_ = mode;
  remembered_ = kEditOptions;
  joint_ = -1;
  result_ = 1;
  bool firstPass = true;
  while (mode_ != kEditExit && mode_ != kEditCancel) {
    // Cleared on each pass so that the flag set by a grip mode does not carry over into the next
    // edit.
    if (path_) path_->HostData.GripsOnly = 0;
    ShortVariable snap{u"SNAPMODE"}, objectSnap{u"OSMODE"};
    snap.Read();
    objectSnap.Read();
    ShowTutorPage(nullptr, givenMode_);
    if (path_) SetPathStatusText(path_, 1);
    // Built before SetUp(), which can change or erase the path. The same list later decodes the
    // drag status, so the numbers still match the prompt the user saw.
    const std::vector<Option> options = Options();
    BuildPrompt(options);
    setKeywordList(keywords_.c_str());
    bool drags = SetUp();
    // The option prompt of a command started without an edit is first asked on the command line.
    if (firstPass && mode_ == kEditOptions) drags = false;
    firstPass = false;
    forceUpdate_ = 1;
    // An action without a drag keeps this status and so reaches AfterPick() like a completed pick.
    int32_t status = kNormal;
    if (drags) {
      if (IsReportMode(mode_)) {
        // Snapping is off while a report is placed, so its base point follows the cursor freely;
        // both variables are written back after the pass.
        snap.Set(0);
        objectSnap.Set(0);
      }
      PathHeader *copy = nullptr;
      if (entity_) {
        // The drag works on a clone, so a cancelled drag leaves the real path as it was.
        dragCopy_ = VdDbEntity::cast(ClonePathEntity(entity_, 0, 1, 1));
        copy = PathOfEntity(dragCopy_);
      }
      if (copy) {
        ClonePathData(copy, path_, startOnlyCopy_ ? 0 : 1, 1, 0);
        if (startOnlyCopy_) CreatePathSection(copy, nullptr, FirstPoint(copy));
        copy->HostData.EditedInDrag = 1;
        copy->Silent = 1;
      }
      status = drag();
      // Restored straight after the drag, so that prompts and actions outside it use the user's
      // own angle settings.
      angles.Restore();
      delete dragCopy_;
      dragCopy_ = nullptr;
    }
    snap.WriteBack();
    objectSnap.WriteBack();
    bool next = false;
    switch (status) {
      case kNormal:
        next = AfterPick();
        break;
      case kCancel:
        mode_ = kEditCancel;
        result_ = 0;
        break;
      // The host has said what it could not take; the status word itself means nothing to the user.
      case kNoChange:
      case kOther:
        Unexpected(nullptr);
        break;
      // An empty answer skips AfterPick(): the current edit ends without a change and the next
      // option is asked for.
      case kNull:
        if (mode_ == kEditProfilePosition || mode_ == kEditGraphPosition || mode_ == kEditInsertGraph)
          ClearActiveReport(path_);
        next = true;
        break;
      default: {
        // Any other status is the number of the keyword typed during the drag, for instance 2 for
        // the second offered option.
        const int32_t chosen = KeywordMode(options, status);
        if (chosen < 0) {
          vdutPrintf(u"The drag status is %d\n", status);
          mode_ = kEditCancel;
          result_ = -1;
        } else {
          Choose(chosen);
        }
        break;
      }
    }
    if (next) NextOption(options);
  }
  angles.Restore();
  // After an erase path_ is null and there is no record left to tidy up; otherwise its highlight,
  // active report and grips are cleared here.
  if (path_) {
    SetInDragTool(path_, false);
    if (entity_) {
      entity_->highlight();
      entity_->draw();
    }
    closePath();
    SetPathStatusText(path_, 1);
    ClearActiveReport(path_);
    path_->HostData.GripsOnly = 0;
    ReleaseDwgEntityGripList(&path_->HostData.Grips);
    path_->HostData.ActiveGrip = nullptr;
  }
  _impMakeCurrentSelectionSetEqualMelbrinCadEntity(path_);
  _impFlushCADGraphics();
  return result_;
}

VdEdJig::DragStatus ostrPathEditJig::sampler() {
  setSpecialCursorType(cursorKind_);
  setUserInputControls(inputControls_);
  setKeywordList(keywords_.c_str());
  const bool refresh = forceUpdate_ || JigRefreshWanted();
  // A mode with no input of its own keeps this answer, which ends the drag.
  DragStatus answer = kCancel;
  switch (mode_) {
    case kEditOptions:
    case kEditProfilePosition:
    case kEditInsertProfile:
    case kEditGraphPosition:
    case kEditInsertGraph:
    case kEditLocation:
    case kEditArticulation:
    case kEditCopy:
    case kEditGripMove:
    case kEditMove:
    case kEditMoveEndPoint:
    case kEditRotate: {
      VdGePoint3d cursor;
      answer = acquirePoint(cursor, base_);
      if (answer != kNormal) break;
      // A sample equal to the last one is reported as no change, which spares a rebuild of the
      // copy. Only x and y are compared, because the stored point is put at height 0.
      if (!refresh && cursor.x == dragPoint_.x && cursor.y == dragPoint_.y) answer = kNoChange;
      else dragPoint_ = VdGePoint3d(cursor.x, cursor.y, 0.0);
      break;
    }
    case kEditGripEdit:
    case kEditGripSelect: {
      VdGePoint3d cursor;
      answer = acquirePoint(cursor, base_);
      if (answer != kNormal) break;
      cursor.z = 0.0;
      if (!refresh && cursor.x == dragPoint_.x && cursor.y == dragPoint_.y) {
        answer = kNoChange;
        break;
      }
      // The cursor snaps to the nearest grip.
      const sPoint at{cursor.x, cursor.y, 0.0};
      DwgEntityGrip *grip = path_ ? SelectDwgEntityGrip(&path_->HostData.Grips, &at, 0.0) : nullptr;
      if (grip) {
        const VdGePoint3d snapped = AsHostPoint(grip->Point);
        // Compared after snapping, so cursor movement that leads to the same grip counts as no
        // change.
        if (!refresh && snapped.x == dragPoint_.x && snapped.y == dragPoint_.y) answer = kNoChange;
        else dragPoint_ = snapped;
      } else {
        dragPoint_ = cursor;
      }
      break;
    }
    case kEditHeading:
    case kEditArticulationAngle:
    case kEditSteering:
    case kEditRotateEndPoint: {
      double angle = 0.0;
      answer = acquireAngle(angle, base_);
      if (answer != kNormal) break;
      // Headings are stored absolute: the host gives them from the drawing's angle base.
      if (mode_ == kEditHeading) angle = modAngle((settings_ ? settings_->AngleBaseRadians : 0.0) + angle);
      if (!refresh && angle == dragAngle_) answer = kNoChange;
      else dragAngle_ = angle;
      break;
    }
    default:
      break;
  }
  ClearJigRefresh();
  return answer;
}

bool ostrPathEditJig::update() {
  // The entity may be the drag copy or the real one. On the copy the path's data is first
  // refreshed; on the real path the edit below is applied directly.
  PathHeader *path = PathOfEntity(entity());
  if (!path) return true;
  if (dragCopy_ && path != path_) {
    // Every sample starts again from the real path.
    ClonePathData(path, path_, startOnlyCopy_ ? 0 : 1, 1, 0);
    if (startOnlyCopy_) CreatePathSection(path, nullptr, FirstPoint(path));
    path->HostData.EditedInDrag = 1;
    path->Silent = 1;
  }
  // Cleared for each sample, so a marker is seen just while the joint pick below sets it.
  path->DragMarkerKind = 0;
  path->DragMarkerShown = 0;
  const int32_t units = PathUnitCount(path);
  const UnitLocation *start = StartLocation(path, 0);
  sPoint to{dragPoint_.x, dragPoint_.y, 0.0};
  switch (mode_) {
    case kEditProfilePosition:
    case kEditInsertProfile:
    case kEditGraphPosition:
    case kEditInsertGraph: {
      sPoint *position = nullptr;
      bool relative = false;
      if (ActiveReport(path, mode_, &position, &relative)) {
        // The reverse of the sum in SetUp(): a cursor at (110, 205) with the path starting at
        // (100, 200) stores (10, 5) for a relative report, and the cursor point itself for any
        // other.
        const sPoint origin = relative && start ? start->Point : sPoint{};
        *position = sPoint{to.x - origin.x, to.y - origin.y, to.z - origin.z};
      }
      break;
    }
    case kEditLocation:
    case kEditCopy:
      MoveMelbrinCadEntityViaPoints(path, nullptr, &to);
      break;
    case kEditArticulation: {
      double best = 0.0;
      int32_t nearest = -1;
      // Joint k is judged by location k + 1, so three units give joints 1 and 2 at locations 2 and
      // 3. Squared distances are enough for finding the nearest, and a tie keeps the lower joint.
      // With fewer than two units the result is -1.
      for (int32_t k = 1; k <= units - 1; ++k) {
        const UnitLocation *at = StartLocation(path, k + 1);
        if (!at) continue;
        const double d = (at->Point.x - to.x) * (at->Point.x - to.x) + (at->Point.y - to.y) * (at->Point.y - to.y);
        if (nearest < 0 || d < best) nearest = k, best = d;
      }
      joint_ = nearest;
      // The marker is put on the copy alone, so it disappears with the drag and the real path does
      // not keep it.
      if (dragCopy_ && path != path_ && nearest > 0) {
        path->DragMarkerKind = 1;
        path->DragMarkerLocation = StartLocation(path, nearest + 1)->Point;
        path->DragMarkerShown = 1;
        path->PreviewFlags[0] = uint32_t(GlobalInt32(kPreviewReportBitsOffset));
      }
      break;
    }
    case kEditArticulationAngle:
      if (joint_ == 0) {
        // The angle is turned by half a circle because the stored angle of a unit points opposite
        // to its heading.
        PathCommand(path, 62, 0, modAngle(dragAngle_ + kPi), 0.0, 0.0, 0.0, nullptr);
      } else if (const UnitLocation *ahead = StartLocation(path, joint_ - 1); ahead && joint_ < units) {
        // The reading is relative to the unit ahead, so the two are added: 0.5 ahead and a reading
        // of 0.2 store 0.7.
        PathCommand(path, 62, joint_, modAngle(ahead->Angle + dragAngle_), 0.0, 0.0, 0.0, nullptr);
      }
      break;
    case kEditSteering: {
      SpineVehicle *spine = path->SpineVehicle;
      int32_t steered = spine ? spine->SteeredSpineUnit : 0;
      if (steered < 0 || steered >= units) steered = 0;
      const bool reversed = spine && units > 0 && SpineVehicleUnits(spine)[steered].RearSteered;
      const double steering = modAngle(dragAngle_);
      // A rear-steered unit takes the opposite sign, so a reading of 0.3 is passed as -0.3.
      PathCommand(path, 61, 0, reversed ? -steering : steering, 0.0, 0.0, 0.0, nullptr);
      break;
    }
    case kEditHeading:
      PathCommand(path, 62, 0, modAngle(dragAngle_ + kPi), 0.0, 0.0, 0.0, nullptr);
      break;
    case kEditGripEdit:
    case kEditGripSelect: {
      storedPoint_ = dragPoint_;
      const sPoint at{storedPoint_.x, storedPoint_.y, 0.0};
      // The grips are built on the real path in SetUp(), so the choice is recorded there even
      // while a copy is being dragged.
      path_->HostData.ActiveGrip = SelectDwgEntityGrip(&path_->HostData.Grips, &at, 0.0);
      break;
    }
    case kEditGripMove: {
      // The grips are the real path's: the one nearest the base point moves, on the copy while dragging.
      const sPoint from{base_.x, base_.y, 0.0};
      DwgEntityGrip *grip = SelectDwgEntityGrip(&path_->HostData.Grips, &from, 0.0);
      path_->HostData.ActiveGrip = grip;
      // base_ holds the point stored when the grip was picked, so the same grip is found on every
      // sample; without one nothing moves.
      if (grip) MovePathGrip(path, grip, &to);
      break;
    }
    case kEditMove:
    case kEditRotate:
      storedPoint_ = dragPoint_;
      break;
    case kEditMoveEndPoint: {
      sPoint from{storedPoint_.x, storedPoint_.y, 0.0};
      MoveMelbrinCadEntityViaPoints(path, &from, &to);
      break;
    }
    case kEditRotateEndPoint: {
      sPoint centre{storedPoint_.x, storedPoint_.y, 0.0};
      // The angle is the whole turn and not a step. As the copy is refreshed before each sample,
      // readings of 0.1 and then 0.3 leave it turned by 0.3, not 0.4.
      RotateMelbrinCadEntity(path, &centre, dragAngle_);
      break;
    }
    default:
      break;
  }
  HostInterfaceData &host = path->HostData;
  if (mode_ == kEditLocation || mode_ == kEditGripEdit || mode_ == kEditGripSelect || mode_ == kEditMoveEndPoint ||
      mode_ == kEditRotateEndPoint) {
    // These edits move or mark the path as it stands, so the preview flags are off and no section
    // counts as being dragged.
    host.BeingDragged = 0;
    host.Preview = 0;
    path->CurrentDragSection = nullptr;
  } else {
    // EditedInDrag is set on the drag copy above, so these follow the copy, and the first also
    // needs the preview switch.
    host.BeingDragged = host.EditedInDrag && GlobalInt32(kDragPreviewOffset) != 0;
    host.Preview = host.EditedInDrag;
    if (mode_ != kEditGripMove) path->CurrentDragSection = FirstSection(path);
  }
  SetPathStatusText(path, 1);
  // From here on a sample that repeats the last one is dropped, unless a refresh is asked for.
  forceUpdate_ = 0;
  return true;
}

}  // namespace

// For three units, -1 and 5 both give joint 2, while 0 to 2 are kept. A single unit always gives
// 0.
int32_t ArticulationJoint(int32_t joint, int32_t units) { return joint < 0 || joint > units - 1 ? units - 1 : joint; }

int32_t RunPathEditJig(int32_t mode, PathHeader *path, PathHeader **last, bool *givenErased) {
  auto jig = std::make_unique<ostrPathEditJig>();
  const int32_t result = jig->acquire(mode, path);
  // Read after the run, since the tool may have moved to a copy or another path; null means the
  // last one was erased or no path was chosen.
  if (last) *last = jig->path();
  if (givenErased) *givenErased = jig->erased(path);
  return result;
}

int32_t _impEditPathCommand(int32_t mode, PathHeader *path) {
  if (!path) {
    void *object = nullptr;
    const std::u16string prompt = UserInterfaceText(kTextChoosePath, kJigPromptChars);
    const std::u16string wrong = UserInterfaceText(kTextNotAPath, kJigPromptChars);
    if (UserSelectMelbrinCadEntity(STRUCTID_PathHeader, prompt.c_str(), wrong.c_str(), &object, nullptr) != 1 ||
        !object)
      return -1;
    path = static_cast<PathHeader *>(object);
  }
  // The path is opened and its undo data saved before the tool starts, so the saved state is the
  // one before any edit.
  OpenPathForEdit(path);
  SavePathUndoData(path);
  PathHeader *last = nullptr;
  bool givenErased = false;
  // Just -1 counts as a failure below: a cancel gives 0 here and is still returned as 1.
  const int32_t result = RunPathEditJig(mode, path, &last, &givenErased);
  // The path edited last (a copy, or another chosen one) is closed, and the given one unless the tool
  // erased it: its record belongs to an erased entity then.
  if (last) ClosePathAfterEdit(last);
  if (path != last && !givenErased) ClosePathAfterEdit(path);
  // An answer the tool could not take has been said; the command failed.
  return result == -1 ? -1 : 1;
}
