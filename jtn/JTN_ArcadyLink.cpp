/*
** The engine side of the capacity-program link (see jtn/JTN_ArcadyLink.h). Messages are built-in texts
** with the names and paths handed in as arguments, never as the format.
*/
#include "jtn/JTN_ArcadyLink.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_TEXT.h"
#include "general/GEN_FILES.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "jtn/JTN_CALC.h"
#include "platform/win/WinClock.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinString.h"
#include "viz/VIZ_MAIN.h"
#include "viz/VIZ_Memory.h"

#include <string>
#include <vector>

namespace {

// Texts.
constexpr uint32_t kTextDataFileMissing = 10836;       // "Unable to find ARCADY data file: %1"
constexpr uint32_t kTextAskCreateDataFile = 10837;
constexpr uint32_t kTextDataFileExists = 10838;        // "ARCADY data file: %1 already exists"
constexpr uint32_t kTextAskOverwriteDataFile = 10870;
constexpr uint32_t kTextAskEnableLinkForDrawing = 10871;
constexpr uint32_t kTextAskEnableRoundabout = 11000;   // "Selected Roundabout '%1' is not enabled ..."
constexpr uint32_t kTextNoSuitableVersion = 11100;
constexpr uint32_t kTextSeveralSelected = 11115;
constexpr uint32_t kTextAskResyncAll = 11255;
constexpr uint32_t kTextAskRetryConnection = 11262;
constexpr uint32_t kTextConnectionFailedCaption = 11263;
constexpr uint32_t kTextAskEnableLink = 11264;
constexpr uint32_t kTextTryingToConnect = 11265;
constexpr uint32_t kTextNoRoundabouts = 11266;
constexpr uint32_t kTextTooFewArms = 11340;
constexpr uint32_t kTextNoneEnabled = 11341;
constexpr const char16_t *kResyncBusyText = u"Resync in progress (awaiting reply) - so stop hitting the resync button";
constexpr UINT kQuestion = MB_YESNO | MB_ICONQUESTION;
constexpr UINT kNotice = MB_OK | MB_ICONWARNING;
constexpr int32_t kTextChars = 2048;

constexpr int32_t kMinimumLinkedArms = 2;
// Request times are seconds since 1970, so a real one lies far above 1000. The initial 0, or the 0
// that ArcadyClockSeconds gives on failure, falls below it and reads as no request made.
constexpr int64_t kNoRequestBefore = 1000;

// Texts[] of DrawingSettings::ArcadySettings.
constexpr int32_t kExtensionText = 0;
// This text is handed to BuildDrawingArcadyFileName as its prefix argument, and only when the
// drawing has no explicit path.
constexpr int32_t kAlternativeFolderText = 1;
constexpr int32_t kExplicitPathText = 2;

// Junction::PostLoadFlags bit values.
constexpr uint32_t kPostLoadStandardRelinked = 0x2;
// Set together with kPostLoadDone. It keeps ResolveDrawingVisibilityOptions from handling a
// junction twice.
constexpr uint32_t kPostLoadOptionsResolved = 0x8;
constexpr uint32_t kPostLoadDone = 0x10;
// Junction::VisibilityOptionState bit values.
constexpr uint32_t kOptionsPending = 0x8;
constexpr uint32_t kOptionsResolved = 0x10;
// Junction::Flags2 and JunctionArm::Flags2 bit values of the visibility tree.
constexpr uint32_t kTreeShown = 0x2;
constexpr uint32_t kTreeArmActive = 0x4;
constexpr uint32_t kTreeArmExpanded = 0x8;

int64_t gResyncRequestTime = 0;
std::u16string gActiveExtension;

uint32_t State() { return JunctionCapacityLinkState(); }
void SetState(uint32_t state) { SetJunctionCapacityLinkState(state); }

// Any answer other than IDYES counts as a refusal.
bool Yes(int32_t answer) { return answer == IDYES; }

bool IsRoundabout(const void *record) {
  // The kind is tested before the cast, because Type may be read only from a junction record.
  return IsJunctionObject(record) && static_cast<const Junction *>(record)->Type == JUNCTION_Roundabout;
}
// Only the answer 1 means erased; any other result counts as present.
bool Present(void *entity) { return IsMelbrinCadEntityErasedInHost(entity) != 1; }

// The drawing's junctions, in list order.
std::vector<Junction *> DrawingJunctions(const DrawingSettings *settings) {
  // The pointers are gathered first, so callers can work on the junctions without following list
  // links meanwhile. Null settings give an empty result, which the callers treat as a drawing
  // without junctions. The records still belong to the drawing's list.
  std::vector<Junction *> junctions;
  if (!settings) return junctions;
  for (auto *e = static_cast<MelbrinCadEntity *>(settings->EntityList.Head); e; e = NextRecord(e))
    if (IsJunctionObject(e)) junctions.push_back(static_cast<Junction *>(e));
  return junctions;
}

// The user's choice and the geometry are kept as separate tests: TakesPart reads the enabled flag,
// CanLink asks for at least two arms. A roundabout becomes a target of the resynchronisation only
// when both hold.
bool TakesPart(const JunctionRoundabout *r) { return r->ArcadyFlags & kArcadyLinkEnabled; }
bool CanLink(JunctionRoundabout *r) { return CountJunctionArmList(r) >= uint32_t(kMinimumLinkedArms); }

// A null text reads as an empty one, so callers can test the first character without a null check.
const char16_t *Text(const sChar *text) { return text ? sCharPtr(text) : u""; }

bool IsAbsolute(const char16_t *path) {
  // A drive part or a folder that begins with either kind of slash makes the name absolute.
  // "data\x" has neither and is resolved beside the drawing.
  const cFilePath split(path);
  return split.drive[0] || split.folder[0] == u'/' || split.folder[0] == u'\\';
}

// The name made absolute in the folder of the drawing; false when neither gives an absolute name.
bool BesideDrawing(const char16_t *name, const char16_t *drawingPath, char16_t *out, int32_t outChars) {
  std::u16string full;
  if (IsAbsolute(name)) {
    full = name;
  } else {
    char16_t folder[kArcadyFileNameChars];
    FolderOfPath(drawingPath, folder, kArcadyFileNameChars);
    // The drawing's own folder must be absolute too, otherwise the result would depend on the
    // process's current directory. The name is appended with no separator added here, so the
    // folder has to end with one.
    if (!folder[0] || !IsAbsolute(folder)) return false;
    full = std::u16string(folder) + name;
  }
  // One character is kept for the terminating zero: with outChars 260 a name of 259 characters
  // fits and one of 260 is refused. Nothing is written to out on refusal.
  if (full.size() >= size_t(outChars)) return false;
  WStrCpy(out, size_t(outChars), full.c_str());
  return true;
}

// Asks a yes/no question of a text with one inserted name.
bool Ask(uint32_t textID, const char16_t *name, uint32_t captionID = 0) {
  return Yes(DisplayCoreStringMsgBox(nullptr, textID, captionID, kQuestion, name, nullptr));
}
void Tell(uint32_t textID, const char16_t *name = nullptr) {
  DisplayCoreStringMsgBox(nullptr, textID, 0, kNotice, name, nullptr);
}

const char16_t *NameOf(Junction *junction) { return Text(junction->HostData.Title); }

// The answer of the resynchronisation's wait: true when a reply is still awaited (the command stops).
bool StillAwaitingReply() {
  const int64_t asked = gResyncRequestTime;
  // With a request at 5000, a clock of 5010 still waits, since the difference of 10 is not above
  // the limit; at 5011 the wait is over and the command may ask again.
  if (asked < kNoRequestBefore || ArcadyClockSeconds() - asked > kArcadyResyncWaitSeconds) return false;
  char16_t text[kTextChars];
  GetPNCoreString(kTextTryingToConnect, text, int32_t(sizeof text), nullptr, nullptr, nullptr, nullptr);
  const char16_t *shown = text[0] ? text : kResyncBusyText;
  DisplayMsgBoxText(nullptr, shown, nullptr, MB_OK | MB_ICONINFORMATION, 1);
  DisplayCADText(shown);
  return true;
}

DrawingSettings *SettingsOf(void *settings) { return static_cast<DrawingSettings *>(settings); }

}  // namespace

int64_t ArcadyResyncRequestTime() { return gResyncRequestTime; }
void SetArcadyResyncRequestTime(int64_t seconds) { gResyncRequestTime = seconds; }
// The pointer stays valid only until CheckDrawingArcadyLink next assigns the extension, so copy
// the text to keep it longer.
const char16_t *ActiveArcadyExtension() { return gActiveExtension.c_str(); }

int64_t ArcadyClockSeconds() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  FILETIME file{};
  if (!SystemTimeToFileTime(&now, &file)) return 0;
  // FILETIME comes as two 32-bit halves and has to be joined before dividing. Ten million ticks
  // make one second, and the division drops the fraction. At the start of 1970 the quotient is
  // 11644473600, so the function returns 0.
  const uint64_t ticks = (uint64_t(file.dwHighDateTime) << 32) | file.dwLowDateTime;  // 100 ns since 1601
  constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
  return int64_t(ticks / 10000000u) - kSecondsFrom1601To1970;
}

// Either source is enough, so clearing DATALINK_On switches the link off only while
// IsArcadyLinkEnabled does not report a value above 0.
bool ArcadyLinkSwitchedOn() { return (State() & DATALINK_On) || IsArcadyLinkEnabled() > 0; }

bool DrawingHasArcadyLinkedRoundabout(const DrawingSettings *settings) {
  for (Junction *j : DrawingJunctions(settings))
    if (IsRoundabout(j) && Present(j) && TakesPart(static_cast<JunctionRoundabout *>(j))) return true;
  return false;
}

int32_t BuildDrawingArcadyFileName(const DrawingSettings *settings, const char16_t *drawingPath, const char16_t *prefix,
                                   char16_t *out, int32_t outChars) {
  if (!settings || !drawingPath || !drawingPath[0] || !out || outChars < 1) return -1;
  // Emptied once the arguments are accepted, so out holds an empty text when building the name
  // fails later. With refused arguments out is left untouched.
  out[0] = 0;
  const char16_t *extension = Text(settings->ArcadySettings.Texts[kExtensionText]);
  char16_t built[kArcadyFileNameChars];
  if (BuildFullArcadyFileName(drawingPath, Text(settings->ArcadySettings.FilePath), extension, built,
                              kArcadyFileNameChars, prefix) != 1)
    return -1;
  return BesideDrawing(built, drawingPath, out, outChars) ? 1 : -1;
}

int32_t SaveJunctionArcadyFile(DrawingSettings *settings, const char16_t *drawingPath, int32_t ask) {
  if (!settings) return -1;
  // A reference to the stored pointer, so that the extension filled in below lands in the settings
  // and is picked up when BuildDrawingArcadyFileName reads them. An extension already present is
  // kept.
  sChar *&extension = settings->ArcadySettings.Texts[kExtensionText];
  if (!Text(extension)[0]) {
    char16_t active[kArcadyFileNameChars] = {}, version[kArcadyFileNameChars] = {};
    if (GetActiveArcadyVersionExtension(active, kArcadyFileNameChars, version, kArcadyFileNameChars) == 1 && active[0])
      CopyTosChar(SCHAR_TAG, &extension, active);
  }
  char16_t name[kArcadyFileNameChars];
  if (BuildDrawingArcadyFileName(settings, drawingPath, nullptr, name, kArcadyFileNameChars) != 1) return -1;
  // Stays empty unless the old file was really moved, and so decides below whether there is
  // anything to delete or put back. The 16 extra characters leave room for ".old" after the
  // longest name: 259 + 4 + the end is 264.
  char16_t aside[kArcadyFileNameChars + 16] = {};
  if (ask && FileExists(name)) {
    DisplayCoreString(kTextDataFileExists, name, nullptr);
    if (!Ask(kTextAskOverwriteDataFile, name)) return -1;
    // The old file stays until the new one is saved.
    const std::u16string moved = std::u16string(name) + u".old";
    // When the move fails, the old file remains in place and the save goes straight to its name.
    if (moved.size() < sizeof aside / sizeof aside[0] && MoveFileExW(name, moved.c_str(), MOVEFILE_REPLACE_EXISTING))
      WStrCpy(aside, sizeof aside / sizeof aside[0], moved.c_str());
  }
  const int32_t saved = SaveArcadyFile(name, settings);
  if (aside[0]) {
    // The old copy is dropped when the save reports 1 or a file stands under the name again. Only
    // when neither is true does it return to its place.
    if (saved == 1 || FileExists(name))
      DeleteFileW(aside);
    else
      MoveFileExW(aside, name, MOVEFILE_REPLACE_EXISTING);
  }
  return 1;
}

int32_t CheckDrawingArcadyLink(DrawingSettings *settings, const char16_t *drawingPath) {
  if (!settings) return -1;
  const bool linked = DrawingHasArcadyLinkedRoundabout(settings);
  const bool enabled = ArcadyLinkSwitchedOn();
  bool accepted = false;
  // The question appears only when a roundabout needs the link and the link is off. Both answers
  // are recorded in the state word: yes sets DATALINK_On, no sets DATALINK_Declined.
  if (!enabled && linked) {
    accepted = Ask(kTextAskEnableLinkForDrawing, nullptr);
    SetState(State() | (accepted ? DATALINK_On : DATALINK_Declined));
  }
  // From here on used can only fall from true to false. Each later step runs only while it is
  // still true, so a drawing without linked roundabouts asks nothing and makes no link.
  bool used = linked && (enabled || accepted);
  if (used && VerifyVersionFromArcady() <= 0) used = false;
  // Taken over for each drawing checked, whether or not its link is used, so the active extension
  // follows the drawing checked last.
  gActiveExtension = Text(settings->ArcadySettings.Texts[kExtensionText]);
  char16_t name[kArcadyFileNameChars] = {};
  if (used) {
    const int32_t kind = GetArcadyFileExtension(settings, drawingPath);
    used = kind != -1 && kind != 0;
  }
  if (used) {
    sChar *&explicitPath = settings->ArcadySettings.Texts[kExplicitPathText];
    // An explicit path wins over the built name. It may be a bare name, which is then resolved in
    // the drawing's folder; without a drawing path only an absolute one passes.
    if (Text(explicitPath)[0])
      used = BesideDrawing(Text(explicitPath), drawingPath ? drawingPath : u"", name, kArcadyFileNameChars);
    else
      used = BuildDrawingArcadyFileName(settings, drawingPath, Text(settings->ArcadySettings.Texts[kAlternativeFolderText]),
                                        name, kArcadyFileNameChars) == 1;
    if (used && (State() & DATALINK_OfferNewFile) && !FileExists(name)) {
      DisplayCoreString(kTextDataFileMissing, name, nullptr);
      if (!Ask(kTextAskCreateDataFile, name)) {
        used = false;
        // Refusing the new file also switches the link off for the session's state word: 0x5
        // becomes 0x104, with the offer bit kept.
        SetState((State() & ~DATALINK_On) | DATALINK_Declined);
      }
      // Dropped after either answer. The link made below still gets the right file, because name
      // holds its own copy of the path.
      DropsChar(&explicitPath);
    }
  }
  if (used) CreateArcadyLink(name, 1, settings, nullptr, 0);
  return 1;
}

int32_t RelinkDrawingJunctionStandards(DrawingSettings *settings) {
  if (!settings) return -1;
  LibraryStandardFile *pool = settings->JunctionStandardPool;
  for (Junction *j : DrawingJunctions(settings)) {
    // The mark is set even when no standard was found or the pool is null, so a junction is tried
    // once and keeps its present standard if the lookup fails.
    if (j->PostLoadFlags & kPostLoadStandardRelinked) continue;
    LibraryStandard *found = pool ? FindJunctionStandardByID(j->StandardID, pool) : nullptr;
    const int16_t id = found ? RecordHeader(found)->StructID : 0;
    if (id == STRUCTID_JunctionStandard_Roundabout || id == STRUCTID_JunctionStandard_Intersection)
      SetJunctionStandard(j, reinterpret_cast<JunctionStandard *>(found));
    j->PostLoadFlags |= kPostLoadStandardRelinked;
  }
  return 1;
}

bool ResolveJunctionVisibilityOptions(Junction *junction) {
  if (!junction) return false;
  LinkedList &options = junction->HostData.VisibilityOptions;
  bool any = false;
  for (auto *o = static_cast<JunctionVisibilityOption *>(options.Head); o; o = NextRecord(o)) {
    if (RecordHeader(o)->StructID != STRUCTID_JunctionVisibilityOption) continue;
    any = true;
    // The level chooses what an option refers to: 0 the junction, 1 the junction or an arm, 2 a
    // visibility standard. The flags set on the junction and its arms remain after the option list
    // is freed.
    o->Target = nullptr;
    switch (o->ItemLevel) {
      case 0:
        o->Target = junction;
        if (o->Active) junction->Flags2 |= kTreeShown;
        break;
      case 1: {
        uint32_t *flags = &junction->Flags2;
        // Index 0 means the junction itself. For index 3 with Active and Expanded set, the arm
        // found gets 0x4 and 0x8, that is 0xC, in its Flags2; if no arm is found, no flag is set.
        if (o->ItemIndex != 0) {
          JunctionArm *arm = FindJunctionArmByIndex(junction, o->ItemIndex, false);
          o->Target = arm;
          flags = arm ? &arm->Flags2 : nullptr;
        }
        if (flags && o->Active) *flags |= kTreeArmActive;
        if (flags && o->Expanded) *flags |= kTreeArmExpanded;
        break;
      }
      case 2: {
        using FindFn = int32_t (*)(int32_t, int32_t, const LinkedList *, DesignStandard_Visibility **);
        // The lookup belongs to another module and may be absent, in which case the target stays
        // null. It also needs the junction's standard, so standards must be linked before options
        // are resolved.
        void *find = LiveSlot(SLOT_FindVisibilityStandard, GONE_VIZ);
        DesignStandard_Visibility *standard = nullptr;
        if (find && junction->Standard &&
            reinterpret_cast<FindFn>(find)(o->ItemIndex, STRUCTID_DesignStandard_JunctionVisibility,
                                           &junction->Standard->VisibilityList, &standard) == 1)
          o->Target = standard;
        break;
      }
      default:
        break;
    }
  }
  ReleaseListMemory(options.Head, nullptr, __FILE__, __LINE__);
  // The head would otherwise point at freed records. With the list empty, a further call finds no
  // option and returns false.
  options = LinkedList{};
  // Every bit except kOptionsPending is rewritten: 0x8 with options becomes 0x18, and a later call
  // on the emptied list brings it back to 0x8.
  junction->VisibilityOptionState = (junction->VisibilityOptionState & kOptionsPending) | (any ? kOptionsResolved : 0u);
  return any;
}

int32_t ResolveDrawingVisibilityOptions(DrawingSettings *settings) {
  if (!settings) return -1;
  for (Junction *j : DrawingJunctions(settings)) {
    // Resolving again would find an empty list and clear kOptionsResolved, so a marked junction is
    // skipped.
    if (j->PostLoadFlags & kPostLoadOptionsResolved) continue;
    ResolveJunctionVisibilityOptions(j);
    j->PostLoadFlags |= kPostLoadOptionsResolved | kPostLoadDone;
  }
  return 1;
}

void MarkJunctionForArcadyResync(JunctionRoundabout *r, bool sendNow) {
  if (!IsRoundabout(r)) return;
  // The program's knowledge of the construction is withdrawn along with the request to send: 0x1
  // becomes 0x10.
  r->ArcadyLinkState = (r->ArcadyLinkState & ~kArcadyConstructKnown) | kArcadyResend;
  r->ArcadyFlags |= kArcadyResyncAsked | kArcadySent;
  DrawingSettings *settings = r->HostData.Settings;
  if (sendNow || (settings && settings->ArcadyUnsentChanges > 0)) {
    SendJunctionToDataLink(r, true);
    return;
  }
  // With no immediate sending, the wish is noted on the drawing and the link is started for this
  // roundabout.
  if (settings) settings->ArcadyLinkFlags |= kDrawingLinkSendAsked;
  CreateArcadyLink(nullptr, 1, nullptr, r, 0);
}

int32_t ArcadyResyncCommand(DrawingSettings *settings, JunctionRoundabout *roundabout, int32_t selectionCount) {
  // A record of another kind counts as no selection, so the command then works on the whole
  // drawing.
  if (roundabout && !IsRoundabout(roundabout)) roundabout = nullptr;
  bool justEnabled = false;
  if (roundabout) {
    if (!CanLink(roundabout)) {
      Tell(kTextTooFewArms);
      return 1;
    }
    if (!TakesPart(roundabout)) {
      if (!Ask(kTextAskEnableRoundabout, NameOf(roundabout))) return 1;
      roundabout->ArcadyFlags |= kArcadyLinkEnabled;
      justEnabled = true;
    }
  } else if (selectionCount > 1) {
    Tell(kTextSeveralSelected);
    return 1;
  }
  // A roundabout enabled just now already shows that one takes part, so the count over the drawing
  // is skipped.
  if (!justEnabled) {
    JunctionRoundabout *only = nullptr;
    int32_t total = 0, taking = 0;
    for (Junction *j : DrawingJunctions(settings)) {
      if (!IsRoundabout(j) || !Present(j)) continue;
      auto *r = static_cast<JunctionRoundabout *>(j);
      ++total;
      only = r;
      taking += TakesPart(r) && CanLink(r);
    }
    if (total == 0) {
      Tell(kTextNoRoundabouts);
      return 1;
    }
    if (taking == 0) {
      // Only a drawing with a single roundabout, and none selected, can be helped by a question;
      // then only points at that one. In the other cases the user has to choose, so a notice ends
      // the command.
      if (total != 1 || roundabout) {
        Tell(kTextNoneEnabled);
        return 1;
      }
      if (!Ask(kTextAskEnableRoundabout, NameOf(only))) return 1;
      only->ArcadyFlags |= kArcadyLinkEnabled;
    }
  }
  if (VerifyVersionFromArcady() <= 0) {
    Tell(kTextNoSuitableVersion);
    return 1;
  }
  const uint32_t waiting = DATALINK_ConnectionFailed | DATALINK_AwaitingReply;
  // A failed connection is tested first, because DATALINK_On may be set at the same time. Agreeing
  // clears both waiting bits, so 0x3000001 becomes 0x1 and the command goes on as with a fresh
  // link.
  if (State() & DATALINK_ConnectionFailed) {
    if (!Ask(kTextAskRetryConnection, nullptr, kTextConnectionFailedCaption)) return 1;
    SetState(State() & ~waiting);
  } else if (!ArcadyLinkSwitchedOn()) {
    if (!Ask(kTextAskEnableLink, nullptr)) return 1;
    SetState((State() | DATALINK_On) & ~waiting);
  } else if (State() & DATALINK_AwaitingReply) {
    // Once the wait has run out the command continues and makes a new request, which renews the
    // time.
    if (StillAwaitingReply()) return 1;
  }

  std::vector<JunctionRoundabout *> targets;
  if (roundabout) {
    if (!CanLink(roundabout) || !TakesPart(roundabout)) return 1;
    targets.push_back(roundabout);
  } else {
    for (Junction *j : DrawingJunctions(settings)) {
      if (!IsRoundabout(j) || !Present(j)) continue;
      auto *r = static_cast<JunctionRoundabout *>(j);
      if (CanLink(r) && TakesPart(r)) targets.push_back(r);
    }
    if (targets.size() > 1 && !Ask(kTextAskResyncAll, nullptr)) return 1;
  }
  if (targets.empty()) return 1;

  // With the program running and changes counted, each roundabout is recalculated and then sent
  // directly. This path sets neither the awaiting bit nor the request time, so it does not block
  // the next command.
  if (IsArcadyLinkRunning() > 0 && settings && settings->ArcadyUnsentChanges > 0) {
    for (JunctionRoundabout *r : targets) {
      r->ArcadyLinkState |= kArcadyResend;
      r->CalculationState = 0;
      RecalculateJunction(r, 0);
      MarkJunctionForArcadyResync(r, true);
    }
    return 1;
  }
  SetState(State() | DATALINK_AwaitingReply);
  // The time belongs to the awaiting bit set above: StillAwaitingReply measures from it, and
  // without it the bit alone would not hold back a repeated command.
  gResyncRequestTime = ArcadyClockSeconds();
  if (settings) settings->ArcadyLinkFlags |= kDrawingLinkSendAsked | kDrawingLinkResync;
  if (targets.size() == 1) {
    JunctionRoundabout *r = targets.front();
    r->ArcadyFlags |= kArcadyResyncAsked;
    // A single target is named to the link together with its own drawing settings; for several,
    // only the settings are passed.
    CreateArcadyLink(nullptr, 1, r->HostData.Settings, r, 1);
  } else {
    CreateArcadyLink(nullptr, 1, settings, nullptr, 1);
  }
  return 1;
}

int32_t ArcadyResyncForJunction(DrawingSettings *settings, Junction *junction, int32_t selectionCount) {
  // Refused here, because ArcadyResyncCommand would take an intersection for no selection and
  // resynchronise the whole drawing.
  if (junction && !IsRoundabout(junction)) return -1;
  return ArcadyResyncCommand(settings, static_cast<JunctionRoundabout *>(junction), selectionCount);
}

// ---- The handler record's link operations ----

int32_t JunctionLinkBeginQuit(int32_t) {
  DropArcadyLink();
  return 1;
}

int32_t JunctionLinkUndoNotification(void *record, int32_t action) {
  if (!IsJunctionObject(record)) return -1;
  auto *junction = static_cast<Junction *>(record);
  if (junction->Type != JUNCTION_Roundabout && junction->Type != JUNCTION_Intersection) return -1;
  // Added and deleted records need nothing here. Options are resolved without regard to the
  // post-load mark, since a restored record may bring its list back.
  if (action == 1 || action == 3) return 1;
  ResolveJunctionVisibilityOptions(junction);
  if (junction->Type == JUNCTION_Roundabout && ArcadyLinkSwitchedOn()) {
    auto *r = static_cast<JunctionRoundabout *>(junction);
    r->ArcadyLinkState |= kArcadyResend;
    r->ArcadyFlags |= kArcadySent;
    SendJunctionConstruct(r, 0, 0);
    SendJunctionGeometry(r, 0, 0, 0);
  }
  return 1;
}

int32_t JunctionLinkQuery() { return -1; }

int32_t JunctionLinkDrawingLoaded(void *settings, const char16_t *drawingPath) {
  DrawingSettings *s = SettingsOf(settings);
  if (!s) return -1;
  // Standards come first: resolving an option of level 2 searches the visibility list of the
  // junction's standard.
  RelinkDrawingJunctionStandards(s);
  ResolveDrawingVisibilityOptions(s);
  const GlobalVariables *gv = gGlobals;
  const bool quiet = gv && (gv->HostStartedWithPL || gv->IsConsoleHost);
  if (!s->ArcadyLinkChecked && !quiet) CheckDrawingArcadyLink(s, drawingPath);
  return 1;
}

int32_t JunctionLinkDrawingClosing(void *settings, const char16_t *drawingPath) {
  DrawingSettings *s = SettingsOf(settings);
  // Reloaded before the switch is tested, and even without drawing settings.
  LoadArcadyLinkSettings();
  if (!s || !ArcadyLinkSwitchedOn() || s->ArcadyUnsentChanges <= 0) return 1;
  char16_t name[kArcadyFileNameChars];
  // The path stored in the settings is preferred; the caller's path serves only when that one is
  // empty.
  const char16_t *saved = Text(s->HostDrawingPath)[0] ? Text(s->HostDrawingPath) : drawingPath;
  if (BuildDrawingArcadyFileName(s, saved, nullptr, name, kArcadyFileNameChars) == 1)
    CloseArcadyFile(name, s);
  // Cleared even when no file name could be built, so a second closing notice does nothing.
  s->ArcadyUnsentChanges = 0;
  return 1;
}

int32_t JunctionLinkDrawingSavedUnderName(void *settings, const char16_t *path) {
  DrawingSettings *s = SettingsOf(settings);
  if (!s || !path || !ArcadyLinkSwitchedOn()) return 1;
  const bool own = WStrICmp(path, Text(s->HostDrawingPath)) == 0;
  // Under the drawing's own path the data file is saved with no question and no copy set aside;
  // under another path an existing file there is first asked about.
  SaveJunctionArcadyFile(s, path, own ? 0 : 1);
  return 1;
}

int32_t JunctionLinkDrawingSaved(void *settings, const char16_t *path) {
  DrawingSettings *s = SettingsOf(settings);
  if (!s || !path || !ArcadyLinkSwitchedOn()) return 1;
  SaveJunctionArcadyFile(s, path, 1);
  return 1;
}

