/*
** The engine side of the link to the roundabout-capacity program ARCADY: which roundabouts take part,
** when the link is offered and made, the name of a drawing's data file and its saving, overwriting and
** closing, the resynchronisation command (5030), the fix-ups after a drawing with junctions was read
** (standards re-linked, visibility options resolved) and the link operations of the junction kind's
** handler record. The link itself (connection, messages, the program's files) is the user-interface
** module's, reached through its slots.
**
** State: the data-link state word (DataLinkStateBit; the word the recalculation reads too), the time of
** the last resynchronisation request (whole seconds of the Windows layer's clock, settable in tests)
** and the active file extension are this module's. Per drawing, DrawingSettings::ArcadySettings keeps
** the stored flags word and FilePath (the data file as entered) and, never stored, Texts[0] the file
** extension of the capacity program's active version, Texts[1] an alternative folder, Texts[2] an
** explicit full path of the data file; beside them ArcadyUnsentChanges, ArcadyLinkFlags and
** ArcadyLinkChecked.
**
** Surprising on purpose:
**   - The data file always lies beside the drawing and is named after the drawing's own name: a bare
**     name (as an absolute FilePath gives) is resolved in the drawing's folder, and a name that cannot
**     be made absolute is refused (-1, nothing written or deleted).
**   - An existing data file the user agrees to overwrite is moved aside first and removed only once the
**     new one is saved; a failed save puts it back.
**   - Every declined question ends its operation with 1 and no change but the flags named.
*/
#pragma once
#include "inc/LIB_JTN.h"

#include <cstdint>

// Bits of the data-link state word.
enum DataLinkStateBit : uint32_t {
  DATALINK_On = 0x1,                 // the link is switched on
  DATALINK_OfferNewFile = 0x4,       // offer to create a data file that is missing
  DATALINK_Declined = 0x100,         // the user declined the link
  DATALINK_ConnectionFailed = 0x1000000,
  DATALINK_AwaitingReply = 0x2000000,
};
// JunctionRoundabout::ArcadyLinkState bit values.
constexpr uint32_t kArcadyConstructKnown = 0x1;  // the program has the roundabout's construction
constexpr uint32_t kArcadyResend = 0x10;         // the roundabout is to be sent again
// DrawingSettings::ArcadyLinkFlags bit values.
constexpr uint32_t kDrawingLinkSendAsked = 0x20;
constexpr uint32_t kDrawingLinkResync = 0x80;
// The data file's name: at most this many characters with its end.
constexpr int32_t kArcadyFileNameChars = 260;
// The resynchronisation request waits this long for a reply (seconds).
constexpr int64_t kArcadyResyncWaitSeconds = 10;

// The time of the last resynchronisation request (seconds; below 1000: none) and the active extension.
int64_t ArcadyResyncRequestTime();
void SetArcadyResyncRequestTime(int64_t seconds);
const char16_t *ActiveArcadyExtension();
// The whole seconds of the Windows layer's clock (since 1970).
int64_t ArcadyClockSeconds();
// The link is switched on: the state word's bit, or the user-interface module says so.
bool ArcadyLinkSwitchedOn();

// True when the drawing holds a roundabout that is not erased and takes part in the link.
bool DrawingHasArcadyLinkedRoundabout(const DrawingSettings *settings);
// The data file of the drawing at drawingPath into out (outChars with the end): FilePath and the
// extension (".ARC8" when none is known) as BuildFullArcadyFileName forms it, with prefix (may be null)
// before the drawing's name, resolved in the drawing's folder. 1; -1 when no absolute name can be built.
int32_t BuildDrawingArcadyFileName(const DrawingSettings *settings, const char16_t *drawingPath, const char16_t *prefix,
                                   char16_t *out, int32_t outChars);
// Saves the drawing's data file through the link, asking before overwriting an existing one when ask is
// set. 1; -1 when no file name can be built or the user refuses to overwrite.
int32_t SaveJunctionArcadyFile(DrawingSettings *settings, const char16_t *drawingPath, int32_t ask);
// After a drawing has been read: offers the link when its roundabouts need it and makes the link with
// the drawing's data file. 1; -1 without settings.
int32_t CheckDrawingArcadyLink(DrawingSettings *settings, const char16_t *drawingPath);
// Every junction of the drawing without the standard-re-linked mark takes the pool standard of its
// StandardID and the mark. 1; -1 without settings.
int32_t RelinkDrawingJunctionStandards(DrawingSettings *settings);
// The junction's visibility options resolved (junction, arm or visibility standard), then freed. True
// when any option existed; false for null.
bool ResolveJunctionVisibilityOptions(Junction *junction);
// ResolveJunctionVisibilityOptions once for every junction of the drawing (marked 8 and 16). 1; -1
// without settings.
int32_t ResolveDrawingVisibilityOptions(DrawingSettings *settings);
// The resynchronisation of command 5030 (drawing settings, roundabout or none, selection count). 1.
int32_t ArcadyResyncCommand(DrawingSettings *settings, JunctionRoundabout *roundabout, int32_t selectionCount);
// The same for no junction or a roundabout; -1 for an intersection.
int32_t ArcadyResyncForJunction(DrawingSettings *settings, Junction *junction, int32_t selectionCount);
// The roundabout is to be sent again: now, or once the link is made.
void MarkJunctionForArcadyResync(JunctionRoundabout *roundabout, bool sendNow);

// ---- The link operations of the junction kind's handler record ----

// After the layer naming (the host begins to quit): the link is dropped. 1.
int32_t JunctionLinkBeginQuit(int32_t unused);
// Undo notice (action 1 added, 2 modified, 3 deleted): for action 2 the options resolved and, with the
// link on, a roundabout sent again. 1; -1 for a record that is no junction.
int32_t JunctionLinkUndoNotification(void *record, int32_t action);
// -1.
int32_t JunctionLinkQuery();
// A drawing with junctions was read: standards re-linked, options resolved and, unless the settings
// are marked, the host was started with "-pl" or is the console core, the link checked. 1; -1 without
// settings.
int32_t JunctionLinkDrawingLoaded(void *settings, const char16_t *drawingPath);
// The drawing closes: the link's settings reloaded and, with changes sent and not saved, the data file
// closed. 1.
int32_t JunctionLinkDrawingClosing(void *settings, const char16_t *drawingPath);
// The drawing was saved under the name path: its data file saved beside it, asking before overwriting
// only when path is not the drawing's own (ignoring case). 1.
int32_t JunctionLinkDrawingSavedUnderName(void *settings, const char16_t *path);
// The drawing was saved: its data file saved, asking before overwriting. 1.
int32_t JunctionLinkDrawingSaved(void *settings, const char16_t *path);
