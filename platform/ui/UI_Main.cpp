/*
** User-interface module stand-in, built as "UI.dll". It joins the block with the same handshake as
** every module and fills the user-interface slots the engine calls so far: the text and message slots
** (16, 24, 32, 3408), the head of its group (9176 UISystemSize, 9184 UISystemDebug, 9192
** GetUIDetails), 9200 LoadUILanugageResorces, 9288 SelectVehicle, the please-wait dialog (9480, 9488, 9496, 9528), the six
** dialog closers of the engine's shutdown, the data-link slots 11768 SendJunctionConstruct, 11776
** SendJunctionGeometry and 11784 DropJunctionGeometry, 9824 UpdateRoundaboutReportDialog, every
** service of inc/UserInterfaceServices.h and the airport-stand dialogs 9784, 9968 to 10008 (recorded; each answers 1, or the result of a waiting line
** "@<Name> <result>" of the host program's script), and the parking services 9408, 9664,
** 9712, 9720 and 9760 (in their own block), and the dialogs of the interactive object and junction
** design commands (9848 EditJunction, 9952 EditStand, 11112, 9872 JunctionExplorer, 11104
** ShowAddJunctionDialog, 9856 UpdateEditJunction, 9816 ShowRoundaboutReportDialog, and the scale
** questions 9392 CheckDrawingScale and 9600 ConfirmScale), the clearance check's 10040
** ConfigurePathSurface and 10032 CheckPathClearanceUsingWaitDialog, and the capacity-program data link
** (link off unless scripted). Its other slots stay 0 until a caller needs them.
** The animation dialog (9280 ShowAnimationDialog) is a small player of its own (UI_AnimationPlayer.cpp).
**
** Nothing is shown and nothing is started (no program, no data link): texts come from a table filled
** through the control interface (UI_Control.h), else from the module's own wording of the few texts
** it words itself (101, 447, 777, 20293, the command handler's messages and the interactive commands'
** prompts), else, from 10000 up, from the engine's GetPNCoreString slot; message boxes, the cancel
** question and the vehicle choice answer from scripted queues (a box's text is echoed as the Windows
** layer echoes its boxes, when the host asks for that); every call is recorded. Texts are formatted with
** the engine's own formatting (CLAY_TEXTFORMAT).
*/
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_TEXTFORMAT.h"
#include "inc/Export.h"
#include "inc/GlobalVariables.h"
#include "inc/JunctionEditingDialog.h"
#include "inc/UserInterfaceServices.h"
#include "platform/ui/UI_Control.h"
#include "platform/ui/UI_MenuTexts.h"
#include "platform/ui/UI_Drive.h"
#include "platform/ui/UI_Player.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

GlobalVariables *gGlobals = nullptr;

namespace {

constexpr int32_t kServiceAbsent = -11;
// The engine's own texts; every other id (the 40000-range prompts among them) is the module's.
constexpr int32_t kFirstEngineTextID = 10001;
constexpr int32_t kLastEngineTextID = 11958;
constexpr size_t kTextChars = 2048;

// The module's own wording of the texts whose wording the engine leaves to it; the control interface
// can still replace them.
const std::map<int32_t, std::u16string> kDefaultTexts = {
    {101, u"Pelorin drawing settings have been added to this drawing."},
    {218, u"Pelorin commands are ready."},  // the full host's start banner
    {777, u"This drawing holds Pelorin objects of an older layout; save it to bring them up to date."},
    {447, u"ByLayer"},
    {20293, u"Default"},
};

// The module's wording of the messages of the full-host module's command handler and commands, with their
// inserts.
const std::map<int32_t, std::u16string> kCommandHandlerTexts = {
    // the purge
    {426, u"A Pelorin path could not be opened and was not purged."},
    {427, u"A Pelorin parking row could not be opened and was not purged."},
    {428, u"The Pelorin drawing settings could not be opened and were not purged."},
    {429, u"Pelorin data could not be purged completely from this drawing."},
    {636, u"Pelorin objects and settings have been removed from this drawing."},
    {868, u"A Pelorin junction could not be opened and was not purged."},
    {869, u"A Pelorin airport stand could not be opened and was not purged."},
    {1064, u"Pelorin commands are refused until the host program is restarted."},
    {113, u"This drawing holds Pelorin data of a newer version (%1). Update Pelorin to work with it."},
    {114, u"The Pelorin drawing settings of this drawing cannot be read."},
    {587, u"This drawing holds Pelorin data saved by a pre-release build and cannot be used."},
    {930, u"This command is not available in the console version."},
    {1074, u"This drawing holds Pelorin paths of an older version; their speeds have been brought up to date."},
    {5749, u"Pelorin has set the host variables %1."},
    {41745, u"Pelorin data has been purged from this drawing. Restart the host program to use Pelorin again."},
};

// The module's own message boxes whose numbers the engine's texts use too: a box shows the module's
// wording (the engine's text of the same number says something else).
const std::map<int32_t, std::u16string> kMessageBoxTexts = {
    // the drive's refusals
    {10570, u"This vehicle runs on guided bogies: drive it with the guided drive."},
    {10573, u"This vehicle has no guided bogies: the guided drive takes track-bound vehicles only."},
    {10593, u"This is a vertical clearance path: it cannot be driven this way."},
};

// The module's wording of the prompts of the full-host module's interactive commands (the texts a
// script answers and a cut-short script names). Their option texts are in kOptionTexts below.
const std::map<int32_t, std::u16string> kPromptTexts = {
    // parking rows and access roads
    {147, u"Next point of the access road"},
    {148, u"Select a bay grip to copy the bay's values to"},
    {149, u"Select a bay grip"},
    {150, u"Select an island grip to copy the island's values to"},
    {152, u"New position of the grip"},
    {153, u"Select a grip of the parking row"},
    {154, u"End point of the extension"},
    {155, u"Position of the new vertex"},
    {156, u"End point of the move"},
    {157, u"Angle of the rotation"},
    {158, u"Next point of the kerb"},
    {159, u"Side of the bays"},
    {160, u"Offset of the new row"},
    {161, u"First point of the access road"},
    {162, u"First point of the kerb"},
    {163, u"Base point of the move"},
    {164, u"Base point of the rotation"},
    {165, u"Base point of the extension"},
    {166, u"Base point of the new vertex"},
    {167, u"Position of the copy"},
    {168, u"Select an island grip"},
    {171, u"Select a line or a parking row to offset from"},
    {172, u"Select another parking row"},
    {201, u"Select the parking row to join"},
    // paths
    {237, u"Position of the outline"},
    {347, u"Position the vehicle on the path"},
    {362, u"Select the joint"},
    {365, u"Select a path"},
    {367, u"Next point of the drive"},
    {375, u"Choose an option"},
    // the path edit's options that ask on (prompt 375)
    {383, u"New heading of the vehicle"},
    {384, u"New steering of the vehicle"},
    {385, u"Position of the copy"},
    {386, u"Position of the report"},
    {387, u"Second point"},
    {388, u"New location of the vehicle"},
    {389, u"Base point of the move"},
    {390, u"Select a grip of the path"},
    {391, u"Angle of the rotation"},
    {392, u"Base point of the rotation"},
    {397, u"Position of the report on the path"},
    {401, u"Angle of the joint"},
    {402, u"Position to animate to"},
    {405, u"Script file"},
    {407, u"New start of the path"},
    {408, u"New end of the path"},
    {414, u"Select the object to follow"},
    {416, u"Select the guide line of the guided vehicle"},
    {417, u"Select the profile"},
    {419, u"Next point of the loop"},
    {443, u"Select the object to follow"},
    {600, u"Insertion point of the template"},
    // any object's copy, move, rotation and grip edit
    {693, u"Base point of the rotation"},
    {40353, u"Select the object to copy"},
    {40354, u"Select the object to delete"},
    {40355, u"Select the object to rotate"},
    {40356, u"Select the object to move"},
    {40357, u"Select a grip"},
    {40358, u"Select the object to explode"},
    {40382, u"Base point of the move"},
    {40383, u"Angle of the rotation"},
    {40384, u"End point of the move"},
    {40385, u"Position of the copy"},
    {612, u"Select the path whose end to place the vehicle at"},
    {614, u"Select the path whose start to place the vehicle at"},
};

// The option texts of those prompts, one word each: the full-host module makes each option's keyword from
// its text (its first capitalised word), so texts of several capitalised words ("Zoom In", "Zoom Out")
// would give two options of one prompt the same keyword, and a script could choose neither. Each word
// names the option's sub-command as the drive, edit, position, loop and pick prompts know it.
const std::map<int32_t, std::u16string> kOptionTexts = {
    // the drive's drag (prompt 367)
    {368, u"Click"},
    {830, u"Bearing"},
    {370, u"AnglePick"},
    {604, u"ZoomIn"},
    {606, u"ZoomOut"},
    {608, u"AutoPan"},
    {837, u"Model"},
    {838, u"Properties"},
    {371, u"Reports"},
    {372, u"ClickUndo"},
    {850, u"Undo"},
    {610, u"Exit"},
    // the path edit (prompt 375)
    {376, u"Grip"},
    {870, u"Location"},
    {871, u"Heading"},
    {872, u"Steering"},
    {877, u"Articulation"},
    {377, u"TrimToStart"},
    {378, u"TrimToEnd"},
    {379, u"Move"},
    {380, u"Copy"},
    {381, u"Delete"},
    {382, u"Explode"},
    {878, u"Properties"},
    {879, u"Undo"},
    {880, u"Exit"},
    // placing the vehicle (prompt 347)
    {348, u"Location"},
    {349, u"Heading"},
    {350, u"Steering"},
    {351, u"Articulation"},
    {616, u"StartOfPath"},
    {617, u"EndOfPath"},
    {618, u"PointOnPath"},
    {619, u"ZoomIn"},
    {620, u"ZoomOut"},
    {622, u"Properties"},
    {623, u"Model"},
    {829, u"Undo"},
    {361, u"Exit"},
    // the drive loop (prompt 419): these texts are its keywords themselves, and 425 is shown for "New"
    {420, u"Click"},
    {369, u"Bearing"},
    {422, u"Follow"},
    {423, u"Guided"},
    {424, u"Script"},
    {399, u"Templates"},
    {358, u"Properties"},
    {359, u"Model"},
    {425, u"New"},
    {360, u"Undo"},
    {602, u"Leave"},
    // picking a position on a path (prompts 347 and 397)
    {398, u"StartOfSection"},
    {352, u"StartOfPath"},
    {353, u"EndOfPath"},
    {354, u"PointOnPath"},
    {355, u"ZoomIn"},
    {356, u"ZoomOut"},
    {357, u"Pan"},
    {374, u"Accept"},
};

std::mutex gLock;
std::map<int32_t, std::u16string> gTexts;
std::deque<int32_t> gMessageBoxAnswers;
std::deque<int32_t> gCancelAnswers;
std::deque<int32_t> gOptimizeAnswers;
std::deque<ObjectMapEntry *> gVehicles;
std::vector<std::u16string> gCalls;
// The engine may still call in while the process ends (its exit hook shuts it down after this module's
// globals have gone): from then on nothing is recorded. Destroyed before gCalls, being defined after it.
bool gRecording = true;
struct StopRecording {
  ~StopRecording() { gRecording = false; }
} gStopRecording;

const char16_t *Or(const char16_t *text) { return text ? text : u"(null)"; }

void Record(const std::u16string &call) {
  if (!gRecording) return;
  std::lock_guard<std::mutex> guard(gLock);
  gCalls.push_back(call);
}

int32_t Pop(std::deque<int32_t> &queue, int32_t whenEmpty) {
  std::lock_guard<std::mutex> guard(gLock);
  if (queue.empty()) return whenEmpty;
  int32_t answer = queue.front();
  queue.pop_front();
  return answer;
}

// A choice dialog (one whose default chooses nothing) found no answer of the host program's script:
// told to the script, which holds the command left undone. Without a script (the engine's own tests)
// nothing is told.
void NoteChoiceUnanswered(const char16_t *name) {
  typedef void (*NoteFn)(const char16_t *);
  if (const auto note = reinterpret_cast<NoteFn>(dlsym(RTLD_DEFAULT, "vdScriptNoteUnansweredChoice"))) note(name);
}

// The module's own stub into a slot of the block: the block must be set, the provider's gone flag 0.
void *LiveSlot(uint32_t offset, uint32_t goneFlag) {
  if (!gGlobals || GVInt32(gGlobals, goneFlag) != 0) return nullptr;
  return GVSlot(gGlobals, offset);
}

int32_t WriteHostText(const char16_t *text) {
  typedef int32_t (*DisplayCADTextFn)(const char16_t *);
  void *slot = LiveSlot(SLOT_DisplayCADText, GONE_HOSTVRX);
  return slot ? reinterpret_cast<DisplayCADTextFn>(slot)(text) : kServiceAbsent;
}

// The text of textID with its inserts, as GetString gives it (not recorded).
int32_t WordText(int32_t textID, char16_t *buffer, int32_t bufferBytes, const char16_t *a1, const char16_t *a2,
                 const char16_t *a3, const char16_t *a4) {
  if (!buffer || bufferBytes < 2) return -1;
  buffer[0] = 0;
  // The module's own table first: a few texts above the engine's first id are the module's own.
  std::u16string text;
  bool own = false;
  {
    std::lock_guard<std::mutex> guard(gLock);
    auto found = gTexts.find(textID);
    const auto builtIn = kDefaultTexts.find(textID);
    const auto commandText = kCommandHandlerTexts.find(textID);
    const auto promptText = kPromptTexts.find(textID);
    const auto optionText = kOptionTexts.find(textID);
    own = found != gTexts.end() || builtIn != kDefaultTexts.end() || commandText != kCommandHandlerTexts.end() ||
          promptText != kPromptTexts.end() || optionText != kOptionTexts.end();
    if (found != gTexts.end()) text = found->second;
    else if (builtIn != kDefaultTexts.end()) text = builtIn->second;
    else if (commandText != kCommandHandlerTexts.end()) text = commandText->second;
    else if (promptText != kPromptTexts.end()) text = promptText->second;
    else if (own) text = optionText->second;
    if (const char16_t *menuText = own ? nullptr : UIMenuTextOf(textID)) {
      own = true;
      text = menuText;
    }
  }
  if (!own && textID >= kFirstEngineTextID && textID <= kLastEngineTextID) {
    typedef int32_t (*GetPNCoreStringFn)(uint32_t, char16_t *, int32_t, const char16_t *, const char16_t *,
                                         const char16_t *, const char16_t *);
    void *slot = LiveSlot(SLOT_GetPNCoreString, GONE_CLAY);
    if (!slot) return kServiceAbsent;
    return reinterpret_cast<GetPNCoreStringFn>(slot)(uint32_t(textID), buffer, bufferBytes, a1, a2, a3, a4);
  }
  if (!own) text = WFormatString(u"<UI text %d>", textID);
  size_t bufferChars = size_t(bufferBytes) / 2;
  WStrCpy(buffer, bufferChars, text.c_str());
  FormatCoreString(buffer, bufferChars, a1, a2, a3, a4);
  return 1;
}

int32_t UIGetString(int32_t textID, char16_t *buffer, int32_t bufferBytes, const char16_t *a1, const char16_t *a2,
                    const char16_t *a3, const char16_t *a4) {
  Record(WFormatString(u"GetString(%d)", textID));
  return WordText(textID, buffer, bufferBytes, a1, a2, a3, a4);
}

int32_t UIDisplayCADMsg(int32_t textID, const char16_t *a1, const char16_t *a2) {
  Record(WFormatString(u"DisplayCADMsg(%d, %ls, %ls)", textID, Or(a1), Or(a2)));
  char16_t text[kTextChars];
  UIGetString(textID, text, int32_t(sizeof text), a1, a2, nullptr, nullptr);
  WriteHostText(text);
  return 1;
}

int32_t UIDisplayMsgBox(HWND, int32_t textID, int32_t titleID, UINT style, const char16_t *a1, const char16_t *a2) {
  Record(WFormatString(u"DisplayMsgBox(%d, %d, %u, %ls, %ls)", textID, titleID, style, Or(a1), Or(a2)));
  // A host that shows boxes shows this one too, worded as the box would be, under the product's title
  // unless the box names its own.
  if (PlatformMessageBoxEchoing()) {
    char16_t text[kTextChars], title[kTextChars] = u"";
    const auto boxText = kMessageBoxTexts.find(textID);
    if (boxText != kMessageBoxTexts.end()) {
      WStrCpy(text, kTextChars, boxText->second.c_str());
      FormatCoreString(text, kTextChars, a1, a2, nullptr, nullptr);
    } else {
      WordText(textID, text, int32_t(sizeof text), a1, a2, nullptr, nullptr);
    }
    if (titleID != 0) WordText(titleID, title, int32_t(sizeof title), nullptr, nullptr, nullptr, nullptr);
    typedef const char16_t *(*GetProductTitleFn)(bool);
    void *productTitle = LiveSlot(SLOT_GetProductTitle, GONE_CLAY);
    if (!title[0] && productTitle)
      WStrCpy(title, kTextChars, reinterpret_cast<GetProductTitleFn>(productTitle)(false));
    PlatformEchoMessageBox(text, title);
  }
  // A waiting script line "@MsgBox <result>" answers before the queue.
  return UIScriptedResult(u"MsgBox", Pop(gMessageBoxAnswers, 1));
}

int32_t UIDisplayCADResourceIDText(int32_t textID, const char16_t *a1, const char16_t *a2, const char16_t *a3,
                                   const char16_t *a4) {
  Record(WFormatString(u"DisplayCADResourceIDText(%d, %ls, %ls, %ls, %ls)", textID, Or(a1), Or(a2), Or(a3), Or(a4)));
  char16_t text[kTextChars];
  UIGetString(textID, text, int32_t(sizeof text), a1, a2, a3, a4);
  WriteHostText(text);
  return 1;
}

int32_t UISystemSize() { return kSystemSize; }
int32_t UISystemDebug() { return 0; }

int32_t GetUIDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                     int32_t *systemSize, int32_t *debug, char16_t *note, char16_t *buildDate, char16_t *buildTime,
                     char16_t *modulePath) {
  if (name) WStrCpy(name, 3, u"UI");
  if (major) *major = kEngineMajorVersion;
  if (minor) *minor = kEngineMinorVersion;
  if (build) *build = kEngineBuildNumber;
  if (releaseLevel) *releaseLevel = kEngineReleaseLevel;
  if (systemSize) *systemSize = UISystemSize();
  if (debug) *debug = UISystemDebug();
  if (note) note[0] = 0;
  if (buildDate) WStrCpy(buildDate, 12, kEngineBuildDateText);
  if (buildTime) WStrCpy(buildTime, 9, kEngineBuildTimeText);
  if (modulePath) {
    modulePath[0] = 0;
    HMODULE self = GetModuleHandleFromAddress(reinterpret_cast<const void *>(&GetUIDetails));
    if (self) GetModuleFileNameW(self, modulePath, 512);
  }
  return 1;
}

int32_t LoadUILanugageResorces(int32_t reload) {
  Record(WFormatString(u"LoadUILanugageResorces(%d)", reload));
  return 1;
}

int32_t UIShowPleaseWaitDialog(HWND, const char16_t *title, const char16_t *text, int32_t range) {
  Record(WFormatString(u"UIShowPleaseWaitDialog(%ls, %ls, %d)", Or(title), Or(text), range));
  return 1;
}
int32_t UIUpdatePleaseWaitDialog(int32_t position) {
  Record(WFormatString(u"UIUpdatePleaseWaitDialog(%d)", position));
  return 1;
}
int32_t UIKillPleaseWaitDialog() {
  Record(u"UIKillPleaseWaitDialog()");
  return 1;
}
int32_t UIIsPleaseWaitDialogCancelling() {
  Record(u"UIIsPleaseWaitDialogCancelling()");
  return Pop(gCancelAnswers, 0);
}

// The question whether a path with short sections is to be optimised; 0 (optimise) when unscripted.
int32_t UIAskManualOptimize(int32_t *answer) {
  Record(u"AskManualOptimize()");
  const int32_t a = Pop(gOptimizeAnswers, 0);
  if (answer) *answer = a;
  return 1;
}

// The vehicle-selection dialog: the vehicle a waiting script line names (the line may also pick a drive
// option), else the next queued vehicle, 1; a cancelled choice (a named vehicle not found, null or an empty
// queue) answers 0 and leaves *vehicle null.
int32_t UISelectVehicle(HWND, int32_t mode, void *, ObjectMapEntry **vehicle) {
  Record(WFormatString(u"SelectVehicle(%d)", mode));
  ObjectMapEntry *chosen = nullptr;
  const int32_t named = ui_drive::ScriptedVehicle(&chosen);
  if (named >= 0) {
    if (vehicle) *vehicle = chosen;
    return named;
  }
  bool queued = false;
  {
    std::lock_guard<std::mutex> guard(gLock);
    if (!gVehicles.empty()) {
      chosen = gVehicles.front();
      gVehicles.pop_front();
      queued = true;
    }
  }
  if (!queued && named == -1) NoteChoiceUnanswered(u"SelectVehicle");
  if (vehicle) *vehicle = chosen;
  return chosen ? 1 : 0;
}

int32_t KillParkingBayPropertiesDialog() {
  Record(u"KillParkingBayPropertiesDialog()");
  return 1;
}
int32_t KillParkingIslandPropertiesDialog() {
  Record(u"KillParkingIslandPropertiesDialog()");
  return 1;
}
int32_t KillParkingRowPropertiesDialog() {
  Record(u"KillParkingRowPropertiesDialog()");
  return 1;
}
int32_t KillParkingBayCountReportDialog(int32_t mode) {
  Record(WFormatString(u"KillParkingBayCountReportDialog(%d)", mode));
  return 1;
}
using ui_drive::KillValuePromptDialog;
int32_t KillOutlinePromptDialog() {
  Record(u"KillOutlinePromptDialog()");
  return 1;
}

int32_t DropJunctionGeometry(DrawingSettings *) {
  Record(u"DropJunctionGeometry()");
  return 1;
}
// The capacity-program link and the roundabout report dialog hear of a recalculated roundabout.
int32_t SendJunctionConstruct(void *, int32_t mode, int32_t option) {
  Record(WFormatString(u"SendJunctionConstruct(%d, %d)", mode, option));
  return 1;
}
int32_t SendJunctionGeometry(void *, int32_t mode, int32_t option, int32_t resend) {
  Record(WFormatString(u"SendJunctionGeometry(%d, %d, %d)", mode, option, resend));
  return 1;
}
int32_t UpdateRoundaboutReportDialog(void *) {
  Record(u"UpdateRoundaboutReportDialog()");
  return 1;
}

template <typename F>
void *FunctionAddress(F *f) {
  return reinterpret_cast<void *>(f);
}

// ---- The dialogs and services of inc/UserInterfaceServices.h ------------------------------------------------
// Each is recorded by name with its plain arguments and answers the script's result or its default: 1
// (confirmed), outputs unchanged. The drive and path-edit dialogs take the arguments their callers pass
// (owner, path, mode, key, ...); the purge, path and arm configuration, parking and script dialogs take
// none until their callers fix them.

// The values of a waiting script line "@<Name> <values>" of the host program's script, used up: true.
// The script belongs to the host, found in the running program by its C name; without one (the
// engine's own tests), or without such a line, false and every dialog keeps its default.
bool TakeDialogValues(const char16_t *name, std::u16string *values) {
  typedef int32_t (*TakeDialogLineFn)(const char16_t *, char16_t *, int32_t);
  const auto take = reinterpret_cast<TakeDialogLineFn>(dlsym(RTLD_DEFAULT, "vdScriptTakeDialogLine"));
  char16_t text[256];
  if (!take || take(name, text, 256) != 1) return false;
  *values = text;
  return true;
}

// The whole number (an optional sign, then digits, within int32_t) that starts text at *at and ends at a
// blank or the end of text: true, *at past it. Anything else: false.
bool ReadWholeNumber(const std::u16string &text, size_t *at, int32_t *value) {
  size_t i = *at;
  const bool negative = i < text.size() && text[i] == u'-';
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
  const size_t digits = i;
  int64_t result = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && result <= INT32_MAX; ++i)
    result = result * 10 + (text[i] - u'0');
  if (i == digits || result > INT32_MAX || (i < text.size() && text[i] != u' ')) return false;
  *value = int32_t(negative ? -result : result);
  *at = i;
  return true;
}

// The dialog's result from the host program's script: a waiting line "@<Name> <result>" is used up and
// gives its result (a whole number; anything else gives the default). Values after the result are for
// the dialogs whose callers need more than a result.
int32_t ScriptedResult(const char16_t *name, int32_t fallback) {
  std::u16string text;
  size_t at = 0;
  int32_t result = fallback;
  if (!TakeDialogValues(name, &text) || !ReadWholeNumber(text, &at, &result)) return fallback;
  return result;
}

int32_t Recorded(const char16_t *name) {
  Record(WFormatString(u"%ls()", name));
  return ScriptedResult(name, 1);
}
int32_t RecordedInt(const char16_t *name, int32_t a) {
  Record(WFormatString(u"%ls(%d)", name, a));
  return ScriptedResult(name, 1);
}
int32_t RecordedInts(const char16_t *name, int32_t a, int32_t b) {
  Record(WFormatString(u"%ls(%d, %d)", name, a, b));
  return ScriptedResult(name, 1);
}

int32_t ShowHelp() { return Recorded(u"ShowHelp"); }
int32_t ShowAboutDialog(HWND) { return Recorded(u"ShowAboutDialog"); }
int32_t StartAuditCommand() { return Recorded(u"StartAuditCommand"); }
int32_t ShowGettingStartedDialog() { return Recorded(u"ShowGettingStartedDialog"); }
int32_t TemplateWizard(HWND) { return Recorded(u"TemplateWizard"); }
int32_t ReportWizard(HWND, void *, void *) { return Recorded(u"ReportWizard"); }
int32_t SettingsWizard(HWND, int32_t page, void *) { return RecordedInt(u"SettingsWizard", page); }
int32_t ConfigureFerovane(HWND, int32_t subCommand, int32_t option) {
  return RecordedInts(u"ConfigureFerovane", subCommand, option);
}
int32_t LibraryMaintance(HWND, int32_t subCommand) { return RecordedInt(u"LibraryMaintance", subCommand); }
// The animation dialog plays the paths (UI_AnimationPlayer.cpp).
int32_t ShowAnimationDialog(PathHeader *const *paths, int32_t count) { return UIPlayAnimation(paths, count); }
int32_t HandleImportCommand(HWND, void *) { return Recorded(u"HandleImportCommand"); }
int32_t HandleExportCommand(HWND, void *, int32_t option) { return RecordedInt(u"HandleExportCommand", option); }
int32_t DrawingProperties(HWND) { return Recorded(u"DrawingProperties"); }
int32_t ShowPBBReportDialog(void *) { return Recorded(u"ShowPBBReportDialog"); }
int32_t BoardingBridgeWizard(HWND, int32_t page, int32_t mode) {
  return RecordedInts(u"BoardingBridgeWizard", page, mode);
}
int32_t ShowParkingBayCountReportDialog(void *) { return Recorded(u"ShowParkingBayCountReportDialog"); }
// The purge dialog: the next queued answer (its result and the explode choice); an empty queue answers
// 1 without exploding.
std::deque<std::pair<int32_t, int32_t>> gPurgeAnswers;
int32_t AskToPurgeDrawing(int32_t *explode) {
  std::pair<int32_t, int32_t> answer{1, 0};
  {
    std::lock_guard<std::mutex> guard(gLock);
    if (!gPurgeAnswers.empty()) {
      answer = gPurgeAnswers.front();
      gPurgeAnswers.pop_front();
    }
  }
  Record(WFormatString(u"AskToPurgeDrawing(%d, %d)", answer.first, answer.second));
  if (explode) *explode = answer.second;
  return answer.first;
}
int32_t ConfigurePath(HWND, void *, int32_t mode, int32_t, int32_t) { return RecordedInt(u"ConfigurePath", mode); }
int32_t ShowAddJunctionArmDialog(HWND, void *, void *) { return Recorded(u"ShowAddJunctionArmDialog"); }
int32_t UpdateParkingRowPropertiesDialog(void *, int32_t mode) {
  return RecordedInt(u"UpdateParkingRowPropertiesDialog", mode);
}
// The bay and island dialogs (mode, the grip's number): "@<Name> <result> [copy-to]"; a copy-to of 1 asks
// to copy the values to further bays or islands (*copyTo 1).
int32_t ScriptedCopyToDialog(const char16_t *name, int32_t mode, int32_t number, int32_t *copyTo) {
  Record(WFormatString(u"%ls(%d, %d)", name, mode, number));
  if (copyTo) *copyTo = 0;
  std::u16string text;
  size_t at = 0;
  int32_t result = 1, copy = 0;
  if (!TakeDialogValues(name, &text) || !ReadWholeNumber(text, &at, &result)) return 1;
  while (at < text.size() && text[at] == u' ') ++at;
  if (at < text.size() && ReadWholeNumber(text, &at, &copy) && copyTo) *copyTo = copy == 1 ? 1 : 0;
  return result;
}
int32_t ShowParkingBayPropertiesDialog(void *, void *, int32_t mode, int32_t number, int32_t *copyTo) {
  return ScriptedCopyToDialog(u"ShowParkingBayPropertiesDialog", mode, number, copyTo);
}
int32_t UpdateParkingBayPropertiesDialog(void *, int32_t mode, int32_t number) {
  return RecordedInts(u"UpdateParkingBayPropertiesDialog", mode, number);
}
int32_t ShowParkingIslandPropertiesDialog(void *, void *, int32_t mode, int32_t number, int32_t *copyTo) {
  return ScriptedCopyToDialog(u"ShowParkingIslandPropertiesDialog", mode, number, copyTo);
}
int32_t UpdateParkingIslandPropertiesDialog(void *, int32_t mode, int32_t number) {
  return RecordedInts(u"UpdateParkingIslandPropertiesDialog", mode, number);
}
// The drive dialogs and the value prompt (UI_Drive.cpp).
using ui_drive::ShowDriveControllerDialog;
using ui_drive::GetCommandDriveOption;
using ui_drive::GetFollowSettings;
using ui_drive::GetGuidedSettings;
using ui_drive::ShowValuePromptDialog;
using ui_drive::GetValuePromptValue;
using ui_drive::ResetValuePromptOneOffButtons;
// The edit-option dialog (the mode in force): "@GetCommandEditOption <result> <mode>" answers result and
// makes mode the next option (mode 1 leaves the edit). Without that line the dialog hands the choice to
// the edit's option prompt (1 with mode 0), so that a script answers it by keyword (Exit, TrimToEnd, ...)
// as it answers every other prompt's options.
int32_t GetCommandEditOption(HWND, void *, int32_t *mode) {
  Record(WFormatString(u"GetCommandEditOption(%d)", mode ? *mode : 0));
  std::u16string text;
  size_t at = 0;
  int32_t result = 1, chosen = 0;
  if (TakeDialogValues(u"GetCommandEditOption", &text) && ReadWholeNumber(text, &at, &result)) {
    chosen = 1;
    while (at < text.size() && text[at] == u' ') ++at;
    if (at < text.size() && !ReadWholeNumber(text, &at, &chosen)) chosen = 1;
  }
  if (mode) *mode = chosen;
  return result;
}
// The position-option dialog: its result is the placement's next sub-command ("@GetCommandPathPositionOption
// <mode>"; by default 1, which ends the placement); it never offers another path.
int32_t GetCommandPathPositionOption(HWND, int32_t driveSubCommand, void *, void **, int32_t mode) {
  return RecordedInts(u"GetCommandPathPositionOption", driveSubCommand, mode);
}
int32_t ShowOutlinePromptDialog() { return Recorded(u"ShowOutlinePromptDialog"); }
int32_t UpdatePathBasedOnOutlineValue(void *, const void *) { return Recorded(u"UpdatePathBasedOnOutlineValue"); }
int32_t HandlePathExportCommand(HWND, void *) { return Recorded(u"HandlePathExportCommand"); }
// A script file loads when it can be read (1), else -1; the lines themselves stay where they are.
int32_t LoadScript(HWND, const char16_t *file, void *) {
  Record(WFormatString(u"LoadScript(%ls)", file ? file : u""));
  FILE *f = file ? std::fopen(Utf16ToUtf8(file).c_str(), "rb") : nullptr;
  if (!f) return -1;
  std::fclose(f);
  return 1;
}
// The dialog's command stays as the caller set it.
int32_t MaintainScript(HWND, void *, int32_t *) { return Recorded(u"MaintainScript"); }

void StoreHostServiceSlots(GlobalVariables *gv) {
#define UI_STORE_SERVICE(offset, name) GVSlot(gv, offset) = FunctionAddress(name);
  UI_HOST_SERVICE_TABLE(UI_STORE_SERVICE)
#undef UI_STORE_SERVICE
}

constexpr uint32_t kSlotUISystemSize = 9176;
constexpr uint32_t kSlotUISystemDebug = 9184;

void StoreUISlots(GlobalVariables *gv) {
  const struct {
    uint32_t offset;
    void *function;
  } slots[] = {
      {SLOT_GetString, FunctionAddress(UIGetString)},
      {SLOT_DisplayCADMsg, FunctionAddress(UIDisplayCADMsg)},
      {SLOT_DisplayMsgBox, FunctionAddress(UIDisplayMsgBox)},
      {SLOT_DisplayCADResourceIDText, FunctionAddress(UIDisplayCADResourceIDText)},
      {kSlotUISystemSize, FunctionAddress(UISystemSize)},
      {kSlotUISystemDebug, FunctionAddress(UISystemDebug)},
      {SLOT_GetUIDetails, FunctionAddress(GetUIDetails)},
      {SLOT_LoadUILanugageResorces, FunctionAddress(LoadUILanugageResorces)},
      {SLOT_UIShowPleaseWaitDialog, FunctionAddress(UIShowPleaseWaitDialog)},
      {SLOT_UIUpdatePleaseWaitDialog, FunctionAddress(UIUpdatePleaseWaitDialog)},
      {SLOT_UIKillPleaseWaitDialog, FunctionAddress(UIKillPleaseWaitDialog)},
      {SLOT_UIIsPleaseWaitDialogCancelling, FunctionAddress(UIIsPleaseWaitDialogCancelling)},
      {SLOT_AskManualOptimize, FunctionAddress(UIAskManualOptimize)},
      {SLOT_SelectVehicle, FunctionAddress(UISelectVehicle)},
      {SLOT_KillParkingBayPropertiesDialog, FunctionAddress(KillParkingBayPropertiesDialog)},
      {SLOT_KillParkingIslandPropertiesDialog, FunctionAddress(KillParkingIslandPropertiesDialog)},
      {SLOT_KillParkingRowPropertiesDialog, FunctionAddress(KillParkingRowPropertiesDialog)},
      {SLOT_KillParkingBayCountReportDialog, FunctionAddress(KillParkingBayCountReportDialog)},
      {SLOT_KillValuePromptDialog, FunctionAddress(KillValuePromptDialog)},
      {SLOT_KillOutlinePromptDialog, FunctionAddress(KillOutlinePromptDialog)},
      {SLOT_DropJunctionGeometry, FunctionAddress(DropJunctionGeometry)},
      {SLOT_SendJunctionConstruct, FunctionAddress(SendJunctionConstruct)},
      {SLOT_SendJunctionGeometry, FunctionAddress(SendJunctionGeometry)},
      {SLOT_UpdateRoundaboutReportDialog, FunctionAddress(UpdateRoundaboutReportDialog)},
  };
  for (const auto &s : slots) GVSlot(gv, s.offset) = s.function;
  StoreHostServiceSlots(gv);
}

}  // namespace

namespace {
void StoreParkingUISlots(GlobalVariables *gv);
void ClearParkingUIScript();  // called under gLock
void StoreInteractiveUISlots(GlobalVariables *gv);
void ClearJunctionUIScript();  // called under gLock
void StoreClearanceUISlots(GlobalVariables *gv);
void ClearClearanceUIScript();  // called under gLock
// The engine's analysis of the clearance check (a slot of the path engine's range).
constexpr uint32_t kSlotCheckPathClearanceInternal = 7880;
void StoreDataLinkUISlots(GlobalVariables *gv);
}  // namespace

OSTR_EXPORT_C int32_t InitialisePNModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck,
                                         GlobalVariables *block) {
  gGlobals = block;
  if (systemSize != kSystemSize || interfaceVersion > kInterfaceVersion || blockCheck != kBlockCheckValue || !block)
    return -1;
  StoreUISlots(block);
  StoreParkingUISlots(block);
  StoreInteractiveUISlots(block);
  StoreClearanceUISlots(block);
  StoreDataLinkUISlots(block);
  return 1;
}

OSTR_EXPORT_C void UIControlReset() {
  std::lock_guard<std::mutex> guard(gLock);
  gTexts.clear();
  gMessageBoxAnswers.clear();
  gCancelAnswers.clear();
  gOptimizeAnswers.clear();
  gVehicles.clear();
  gCalls.clear();
  ClearParkingUIScript();
  ClearJunctionUIScript();
  ClearClearanceUIScript();
  gPurgeAnswers.clear();
  ui_drive::Reset();
}

OSTR_EXPORT_C void UIControlSetText(int32_t textID, const char16_t *text) {
  std::lock_guard<std::mutex> guard(gLock);
  if (text)
    gTexts[textID] = text;
  else
    gTexts.erase(textID);
}

OSTR_EXPORT_C void UIControlQueueMessageBoxAnswer(int32_t answer) {
  std::lock_guard<std::mutex> guard(gLock);
  gMessageBoxAnswers.push_back(answer);
}

OSTR_EXPORT_C void UIControlQueueCancelAnswer(int32_t answer) {
  std::lock_guard<std::mutex> guard(gLock);
  gCancelAnswers.push_back(answer);
}

OSTR_EXPORT_C void UIControlQueueOptimizeAnswer(int32_t answer) {
  std::lock_guard<std::mutex> guard(gLock);
  gOptimizeAnswers.push_back(answer);
}

OSTR_EXPORT_C void UIControlQueueVehicle(ObjectMapEntry *vehicle) {
  std::lock_guard<std::mutex> guard(gLock);
  gVehicles.push_back(vehicle);
}

OSTR_EXPORT_C int32_t UIControlCallCount() {
  std::lock_guard<std::mutex> guard(gLock);
  return int32_t(gCalls.size());
}

OSTR_EXPORT_C int32_t UIControlCall(int32_t index, char16_t *buffer, int32_t bufferChars) {
  std::lock_guard<std::mutex> guard(gLock);
  if (!buffer || bufferChars <= 0 || index < 0 || size_t(index) >= gCalls.size()) return -1;
  WStrCpy(buffer, size_t(bufferChars), gCalls[size_t(index)].c_str());
  return 1;
}

// ---- The parking services: the standards explorer, the unique-name prompt, the row properties dialog,
// the access road dialog and the tutorial pages. The explorer answers the next queued standard (a null
// or an empty queue cancels: 0); the access road dialog the next queued answer (an empty queue: 0,
// cancelled); the others 1. Every call is recorded.

namespace {

struct AccessRoadAnswer {
  int32_t Result;
  int32_t Alignment;
  double Width;
};
std::deque<void *> gParkingStandards;
std::deque<AccessRoadAnswer> gAccessRoadAnswers;

// The next standard queued for an explorer through the control interface, or null.
void *TakeQueuedStandard(std::deque<void *> &queue) {
  std::lock_guard<std::mutex> guard(gLock);
  if (queue.empty()) return nullptr;
  void *next = queue.front();
  queue.pop_front();
  return next;
}

int32_t ParkingLayoutExplorer(void *settings, int32_t mode, int32_t *, void **standard) {
  Record(WFormatString(u"ParkingLayoutExplorer(%d)", mode));
  void *chosen = TakeQueuedStandard(gParkingStandards);
  // A script's "@ParkingLayoutExplorer 1" chooses the built-in default standard, made in the drawing's
  // standards pool through the engine's standard creation (slot 10192); without such a line nothing is
  // chosen.
  std::u16string text;
  size_t at = 0;
  int32_t result = 0;
  const bool answered = chosen || TakeDialogValues(u"ParkingLayoutExplorer", &text);
  if (!answered && mode == -1) NoteChoiceUnanswered(u"ParkingLayoutExplorer");  // choosing, not browsing
  if (!chosen && answered && ReadWholeNumber(text, &at, &result) && result == 1 && settings && gGlobals) {
    auto *drawing = static_cast<DrawingSettings *>(settings);
    using NewStandardFn = void *(*)(void *file, void *group, DrawingSettings *settings, const void *templ);
    auto make = reinterpret_cast<NewStandardFn>(GVSlot(gGlobals, 10192));
    if (make && drawing->ParkingStandardPool) chosen = make(drawing->ParkingStandardPool, nullptr, drawing, nullptr);
  }
  if (standard) *standard = chosen;
  return chosen ? 1 : 0;
}
int32_t PromptForUniqueParkingStandardName(void *, void *) {
  Record(u"PromptForUniqueParkingStandardName()");
  return 1;
}
// "@ShowParkingRowPropertiesDialog <result> [another-row]": a confirmed dialog with another-row 1 answers 2,
// the user asking to pick another row.
int32_t ShowParkingRowPropertiesDialog(void *, void *, int32_t mode) {
  Record(WFormatString(u"ShowParkingRowPropertiesDialog(%d)", mode));
  std::u16string text;
  size_t at = 0;
  int32_t result = 1, another = 0;
  if (!TakeDialogValues(u"ShowParkingRowPropertiesDialog", &text) || !ReadWholeNumber(text, &at, &result)) return 1;
  while (at < text.size() && text[at] == u' ') ++at;
  if (result == 1 && at < text.size() && ReadWholeNumber(text, &at, &another) && another == 1) return 2;
  return result;
}
int32_t ShowAccessRoadDialog(void *, void *, int32_t *alignment, double *width) {
  AccessRoadAnswer answer{0, 1, 0.0};
  {
    std::lock_guard<std::mutex> guard(gLock);
    if (!gAccessRoadAnswers.empty()) {
      answer = gAccessRoadAnswers.front();
      gAccessRoadAnswers.pop_front();
    }
  }
  Record(WFormatString(u"ShowAccessRoadDialog(%d, %d, %g)", answer.Result, answer.Alignment, answer.Width));
  if (answer.Result == 1) {
    if (alignment) *alignment = answer.Alignment;
    if (width) *width = answer.Width;
  }
  return answer.Result;
}
int32_t ShowTutorPage(void *, int32_t page) {
  Record(WFormatString(u"ShowTutorPage(%d)", page));
  return 1;
}

void ClearParkingUIScript() {
  gParkingStandards.clear();
  gAccessRoadAnswers.clear();
}

void StoreParkingUISlots(GlobalVariables *gv) {
  GVSlot(gv, SLOT_ParkingLayoutExplorer) = FunctionAddress(ParkingLayoutExplorer);
  GVSlot(gv, SLOT_PromptForUniqueParkingStandardName) = FunctionAddress(PromptForUniqueParkingStandardName);
  GVSlot(gv, SLOT_ShowParkingRowPropertiesDialog) = FunctionAddress(ShowParkingRowPropertiesDialog);
  GVSlot(gv, SLOT_ShowAccessRoadDialog) = FunctionAddress(ShowAccessRoadDialog);
  GVSlot(gv, SLOT_ShowTutorPage) = FunctionAddress(ShowTutorPage);
}

}  // namespace

OSTR_EXPORT_C void UIControlQueueParkingStandard(void *standard) {
  std::lock_guard<std::mutex> guard(gLock);
  gParkingStandards.push_back(standard);
}

OSTR_EXPORT_C void UIControlQueueAccessRoadAnswer(int32_t result, int32_t alignment, double width) {
  std::lock_guard<std::mutex> guard(gLock);
  gAccessRoadAnswers.push_back({result, alignment, width});
}

OSTR_EXPORT_C void UIControlQueuePurgeAnswer(int32_t result, int32_t explode) {
  std::lock_guard<std::mutex> guard(gLock);
  gPurgeAnswers.push_back({result, explode});
}

// ---- The dialogs of the interactive object commands -----------------------------------------------------------
// The junction and stand editors answer 1 (confirmed) and are recorded with the object's number; the
// add-arm dialog is also stored in the junction module's range, where the block's slot list names it.

namespace {

// The junction editing dialog stays open beside the drawing once confirmed; while it is shown the
// block's word says so, and the engine refreshes it (-1, -1) after each change. -99, -99 closes it, as
// does the user (UIControlCloseJunctionEditingDialog).
constexpr int32_t kRefreshEditJunction = -1;
constexpr int32_t kCloseEditJunction = -99;
void SetJunctionEditingDialogWord(int32_t open) {
  if (gGlobals) GVInt32(gGlobals, kJunctionEditingDialogOpenOffset) = open;
}
int32_t EditJunction(HWND, int32_t type, int32_t number, int32_t, const void *) {
  const int32_t result = RecordedInts(u"EditJunction", type, number);
  if (type == kCloseEditJunction && number == kCloseEditJunction)
    SetJunctionEditingDialogWord(0);
  else if (!(type == kRefreshEditJunction && number == kRefreshEditJunction) && result == 1)
    SetJunctionEditingDialogWord(1);
  return result;
}
int32_t EditStand(HWND, int32_t number, int32_t) { return RecordedInt(u"EditStand", number); }

// ---- The junction design commands' dialogs -------------------------------------------------------------------
// The standards explorer chooses the next queued standard (UIControlQueueJunctionStandard) into its
// out-parameter and answers 1; with none queued it leaves the out-parameter alone and answers 1 when
// browsing (mode -1), 0 (cancelled) when asked to choose. The other dialogs answer 1 (confirmed, go on).
// Each answer can be replaced by a waiting script line "@<Name> <result>".
std::deque<void *> gJunctionStandards;

int32_t JunctionExplorer(void *, int32_t mode, void **standard) {
  void *chosen = TakeQueuedStandard(gJunctionStandards);
  if (chosen && standard) *standard = chosen;
  Record(WFormatString(u"JunctionExplorer(%d)", mode));
  return ScriptedResult(u"JunctionExplorer", chosen || mode != -2 ? 1 : 0);
}
void ClearJunctionUIScript() { gJunctionStandards.clear(); }
int32_t ShowAddJunctionDialog(void *) { return Recorded(u"ShowAddJunctionDialog"); }
int32_t UpdateEditJunction(void *, void *) { return Recorded(u"UpdateEditJunction"); }
int32_t ShowRoundaboutReportDialog(void *, int32_t close) { return RecordedInt(u"ShowRoundaboutReportDialog", close); }
// The drawing-scale questions: before a drawing's first object (by its struct id) and of a layout that
// looks too small or too large on screen (by its text id).
int32_t CheckDrawingScale(void *, void *, int32_t structID) { return RecordedInt(u"CheckDrawingScale", structID); }
int32_t ConfirmScale(void *, int32_t textID) { return RecordedInt(u"ConfirmScale", textID); }
// The airport-stand dialogs: each is recorded and answers its scripted result (1 by default), leaving
// the prepared item it is given as the engine made it. The library explorer in choosing mode (-1)
// leaves the drawing's current bridge definition as the user's choice; the stand-in keeps it as it is.
int32_t BoardingBridgeExplorer(void *, int32_t mode, int32_t *, int32_t) {
  return RecordedInt(u"BoardingBridgeExplorer", mode);
}
int32_t ShowAddBoardingBridgeDialog(HWND, void *, void *, void *) { return Recorded(u"ShowAddBoardingBridgeDialog"); }
int32_t ShowAddPBBStandDialog(HWND, void *) { return Recorded(u"ShowAddPBBStandDialog"); }
int32_t ShowAddPBBStandLineDialog(HWND, void *, void *, void *) { return Recorded(u"ShowAddPBBStandLineDialog"); }
int32_t ShowAddPBBStopLineDialog(HWND, void *, void *) { return Recorded(u"ShowAddPBBStopLineDialog"); }
int32_t ShowAddApronServicePointDialog(HWND, void *, void *) { return Recorded(u"ShowAddApronServicePointDialog"); }
int32_t ShowDockAircraftDialog(HWND, void *, void *) { return Recorded(u"ShowDockAircraftDialog"); }

void StoreInteractiveUISlots(GlobalVariables *gv) {
  GVSlot(gv, SLOT_EditJunction) = FunctionAddress(EditJunction);
  GVSlot(gv, SLOT_EditStand) = FunctionAddress(EditStand);
  GVSlot(gv, SLOT_BoardingBridgeExplorer) = FunctionAddress(BoardingBridgeExplorer);
  GVSlot(gv, SLOT_ShowAddBoardingBridgeDialog) = FunctionAddress(ShowAddBoardingBridgeDialog);
  GVSlot(gv, SLOT_ShowAddPBBStandDialog) = FunctionAddress(ShowAddPBBStandDialog);
  GVSlot(gv, SLOT_ShowAddPBBStandLineDialog) = FunctionAddress(ShowAddPBBStandLineDialog);
  GVSlot(gv, SLOT_ShowAddPBBStopLineDialog) = FunctionAddress(ShowAddPBBStopLineDialog);
  GVSlot(gv, SLOT_ShowAddApronServicePointDialog) = FunctionAddress(ShowAddApronServicePointDialog);
  GVSlot(gv, SLOT_ShowDockAircraftDialog) = FunctionAddress(ShowDockAircraftDialog);
  GVSlot(gv, 11112) = FunctionAddress(ShowAddJunctionArmDialog);
  GVSlot(gv, SLOT_JunctionExplorer) = FunctionAddress(JunctionExplorer);
  GVSlot(gv, SLOT_ShowAddJunctionDialog) = FunctionAddress(ShowAddJunctionDialog);
  GVSlot(gv, SLOT_UpdateEditJunction) = FunctionAddress(UpdateEditJunction);
  GVSlot(gv, SLOT_ShowRoundaboutReportDialog) = FunctionAddress(ShowRoundaboutReportDialog);
  GVSlot(gv, SLOT_CheckDrawingScale) = FunctionAddress(CheckDrawingScale);
  GVSlot(gv, SLOT_ConfirmScale) = FunctionAddress(ConfirmScale);
}

}  // namespace

OSTR_EXPORT_C void UIControlCloseJunctionEditingDialog() {
  Record(u"CloseJunctionEditingDialog()");
  SetJunctionEditingDialogWord(0);
}

OSTR_EXPORT_C void UIControlQueueJunctionStandard(void *standard) {
  std::lock_guard<std::mutex> guard(gLock);
  gJunctionStandards.push_back(standard);
}

// ---- What the animation player (UI_AnimationPlayer.cpp) uses of this file -----------------------------------

void *UILiveSlot(uint32_t offset, uint32_t goneFlag) { return LiveSlot(offset, goneFlag); }
void UIRecordCall(const std::u16string &call) { Record(call); }
bool UITakeDialogValues(const char16_t *name, std::u16string *values) { return TakeDialogValues(name, values); }
bool UIReadWholeNumber(const std::u16string &text, size_t *at, int32_t *value) {
  return ReadWholeNumber(text, at, value);
}

// ---- The 3D clearance check's dialogs ---------------------------------------------------------------------
// The surface choice answers the next queued answer (UIControlQueueSurfaceAnswer; an empty queue
// declines): 1 gives the path the drawing's design surface first. The wait dialog runs the engine's
// analysis through its slot with a callback that records each report as
// "ClearanceProgress(<percent>, <text>)" and cancels (false) once the percent reaches the scripted one
// (UIControlSetClearanceCancelPercent; none: never); its result is the analysis' result.

namespace {

std::deque<int32_t> gSurfaceAnswers;
int32_t gClearanceCancelPercent = 1000;

int32_t ConfigurePathSurface(DrawingSettings *settings, PathHeader *path, int32_t mode) {
  Record(WFormatString(u"ConfigurePathSurface(%d)", mode));
  const int32_t answer = Pop(gSurfaceAnswers, 0);
  if (answer != 1 || !settings || !path) return 0;
  path->HostData.SurfaceCADObjectID = settings->SurfaceCADObjectID;
  return 1;
}

bool ClearanceProgress(int32_t percent, const char16_t *text, void *) {
  Record(WFormatString(u"ClearanceProgress(%d, %ls)", percent, Or(text)));
  std::lock_guard<std::mutex> guard(gLock);
  return percent < gClearanceCancelPercent;
}

int32_t CheckPathClearanceUsingWaitDialog(PathHeader *path) {
  Record(u"CheckPathClearanceUsingWaitDialog()");
  using AnalysisFn = int32_t (*)(PathHeader *, bool (*)(int32_t, const char16_t *, void *), void *);
  void *slot = LiveSlot(kSlotCheckPathClearanceInternal, GONE_DRV);
  return slot ? reinterpret_cast<AnalysisFn>(slot)(path, &ClearanceProgress, nullptr) : kServiceAbsent;
}

}  // namespace

OSTR_EXPORT_C void UIControlQueueSurfaceAnswer(int32_t answer) {
  std::lock_guard<std::mutex> guard(gLock);
  gSurfaceAnswers.push_back(answer);
}

OSTR_EXPORT_C void UIControlSetClearanceCancelPercent(int32_t percent) {
  std::lock_guard<std::mutex> guard(gLock);
  gClearanceCancelPercent = percent;
}

namespace {
void StoreClearanceUISlots(GlobalVariables *gv) {
  GVSlot(gv, SLOT_ConfigurePathSurface) = FunctionAddress(ConfigurePathSurface);
  GVSlot(gv, SLOT_CheckPathClearanceUsingWaitDialog) = FunctionAddress(CheckPathClearanceUsingWaitDialog);
}
void ClearClearanceUIScript() {
  gSurfaceAnswers.clear();
  gClearanceCancelPercent = 1000;
}
}  // namespace
// ---- The capacity-program data link ---------------------------------------------------------------------------
// No capacity program is started: each service is recorded with its arguments and answers the script's
// result ("@<Name> <result>") or its default, the link being off: not enabled, not running, no suitable
// version, no active extension (-1, outputs emptied) and no file to link (0); loading the settings,
// making, saving, closing and dropping the link answer 1. The two send services and DropJunctionGeometry
// are above.

namespace {

int32_t DataLinkCall(const std::u16string &call, const char16_t *name, int32_t fallback) {
  Record(call);
  return ScriptedResult(name, fallback);
}
int32_t IsArcadyLinkEnabled() { return DataLinkCall(u"IsArcadyLinkEnabled()", u"IsArcadyLinkEnabled", 0); }
int32_t IsArcadyLinkRunning() { return DataLinkCall(u"IsArcadyLinkRunning()", u"IsArcadyLinkRunning", 0); }
int32_t VerifyVersionFromArcady() { return DataLinkCall(u"VerifyVersionFromArcady()", u"VerifyVersionFromArcady", 0); }
int32_t GetActiveArcadyVersionExtension(char16_t *extension, int32_t extensionChars, char16_t *version,
                                        int32_t versionChars) {
  if (extension && extensionChars > 0) extension[0] = 0;
  if (version && versionChars > 0) version[0] = 0;
  return DataLinkCall(u"GetActiveArcadyVersionExtension()", u"GetActiveArcadyVersionExtension", -1);
}
int32_t GetArcadyFileExtension(void *, const char16_t *drawingPath) {
  return DataLinkCall(WFormatString(u"GetArcadyFileExtension(%ls)", Or(drawingPath)), u"GetArcadyFileExtension", 0);
}
int32_t LoadArcadyLinkSettings() { return DataLinkCall(u"LoadArcadyLinkSettings()", u"LoadArcadyLinkSettings", 1); }
int32_t CreateArcadyLink(const char16_t *file, int32_t flag, void *settings, void *roundabout, int32_t secondFlag) {
  return DataLinkCall(WFormatString(u"CreateArcadyLink(%ls, %d, %ls, %ls, %d)", Or(file), flag,
                                    settings ? u"settings" : u"(null)", roundabout ? u"roundabout" : u"(null)", secondFlag),
                      u"CreateArcadyLink", 1);
}
int32_t SaveArcadyFile(const char16_t *file, void *) {
  return DataLinkCall(WFormatString(u"SaveArcadyFile(%ls)", Or(file)), u"SaveArcadyFile", 1);
}
int32_t CloseArcadyFile(const char16_t *file, void *) {
  return DataLinkCall(WFormatString(u"CloseArcadyFile(%ls)", Or(file)), u"CloseArcadyFile", 1);
}
int32_t DropArcadyLink() { return DataLinkCall(u"DropArcadyLink()", u"DropArcadyLink", 1); }

void StoreDataLinkUISlots(GlobalVariables *gv) {
  GVSlot(gv, SLOT_IsArcadyLinkEnabled) = FunctionAddress(IsArcadyLinkEnabled);
  GVSlot(gv, SLOT_IsArcadyLinkRunning) = FunctionAddress(IsArcadyLinkRunning);
  GVSlot(gv, SLOT_VerifyVersionFromArcady) = FunctionAddress(VerifyVersionFromArcady);
  GVSlot(gv, SLOT_GetActiveArcadyVersionExtension) = FunctionAddress(GetActiveArcadyVersionExtension);
  GVSlot(gv, SLOT_GetArcadyFileExtension) = FunctionAddress(GetArcadyFileExtension);
  GVSlot(gv, SLOT_LoadArcadyLinkSettings) = FunctionAddress(LoadArcadyLinkSettings);
  GVSlot(gv, SLOT_CreateArcadyLink) = FunctionAddress(CreateArcadyLink);
  GVSlot(gv, SLOT_SaveArcadyFile) = FunctionAddress(SaveArcadyFile);
  GVSlot(gv, SLOT_CloseArcadyFile) = FunctionAddress(CloseArcadyFile);
  GVSlot(gv, SLOT_DropArcadyLink) = FunctionAddress(DropArcadyLink);
}

}  // namespace

// The script helper of the drive dialogs (UI_Drive.h; the other two are the animation player's).
int32_t UIScriptedResult(const char16_t *name, int32_t fallback) { return ScriptedResult(name, fallback); }
