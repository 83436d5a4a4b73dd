/*
** The control interface of the user-interface module stand-in, exported by name from "UI.dll" so that
** tests and the stand-in hosts can drive it after loading it: they fill its text table, script the
** answers of its message boxes and of the please-wait cancel question, and read back the calls it got.
** A recorded call is the service name with its arguments, such as "LoadUILanugageResorces(1)".
*/
#pragma once
#include <cstdint>

struct ObjectMapEntry;

extern "C" {
// Forgets the recorded calls, the scripted answers and the text table.
typedef void (*UIControlResetFn)();
// Sets the text of a user-interface text id (ids below 10000); a null text removes it.
typedef void (*UIControlSetTextFn)(int32_t textID, const char16_t *text);
// Queues the answer of the next DisplayMsgBox (first in, first out; an empty queue answers 1).
typedef void (*UIControlQueueMessageBoxAnswerFn)(int32_t answer);
// Queues the answer of the next UIIsPleaseWaitDialogCancelling (an empty queue answers 0).
typedef void (*UIControlQueueCancelAnswerFn)(int32_t answer);
// Queues the answer of the next AskManualOptimize (an empty queue answers 0: optimise).
typedef void (*UIControlQueueOptimizeAnswerFn)(int32_t answer);
// Queues the answer of the next SelectVehicle: a vehicle, or null for a cancelled choice (an empty queue
// cancels).
typedef void (*UIControlQueueVehicleFn)(ObjectMapEntry *vehicle);
typedef int32_t (*UIControlCallCountFn)();
// Copies recorded call index (from 0) into buffer, cut to bufferChars - 1; 1, or -1 when there is none.
typedef int32_t (*UIControlCallFn)(int32_t index, char16_t *buffer, int32_t bufferChars);
}

// The export names of the functions above.
#define UI_CONTROL_RESET "UIControlReset"
#define UI_CONTROL_SET_TEXT "UIControlSetText"
#define UI_CONTROL_QUEUE_MESSAGE_BOX_ANSWER "UIControlQueueMessageBoxAnswer"
#define UI_CONTROL_QUEUE_CANCEL_ANSWER "UIControlQueueCancelAnswer"
#define UI_CONTROL_QUEUE_OPTIMIZE_ANSWER "UIControlQueueOptimizeAnswer"
#define UI_CONTROL_QUEUE_VEHICLE "UIControlQueueVehicle"
#define UI_CONTROL_CALL_COUNT "UIControlCallCount"
#define UI_CONTROL_CALL "UIControlCall"

// The parking services' script: the next standard the standards explorer chooses (null: cancelled; an
// empty queue cancels), and the next answer of the access road dialog (its result, alignment and width in
// stored units; an empty queue answers 0, cancelled).
extern "C" {
typedef void (*UIControlQueueParkingStandardFn)(void *standard);
typedef void (*UIControlQueueAccessRoadAnswerFn)(int32_t result, int32_t alignment, double width);
}
#define UI_CONTROL_QUEUE_PARKING_STANDARD "UIControlQueueParkingStandard"
#define UI_CONTROL_QUEUE_ACCESS_ROAD_ANSWER "UIControlQueueAccessRoadAnswer"

// The purge dialog's script: its next answer (result, and 1 to explode the objects first); an empty
// queue answers 1 without exploding.
extern "C" {
typedef void (*UIControlQueuePurgeAnswerFn)(int32_t result, int32_t explode);
}
#define UI_CONTROL_QUEUE_PURGE_ANSWER "UIControlQueuePurgeAnswer"

// The junction standards explorer's script: the next standard it chooses (an empty queue chooses none:
// browsing answers 1, choosing for a new roundabout 0).
extern "C" {
typedef void (*UIControlQueueJunctionStandardFn)(void *standard);
}
#define UI_CONTROL_QUEUE_JUNCTION_STANDARD "UIControlQueueJunctionStandard"

// The user closes the junction editing dialog: recorded as "CloseJunctionEditingDialog()", and the block's
// word for the open dialog cleared.
extern "C" {
typedef void (*UIControlCloseJunctionEditingDialogFn)();
}
#define UI_CONTROL_CLOSE_JUNCTION_EDITING_DIALOG "UIControlCloseJunctionEditingDialog"

// The clearance check's script: the next answer of the surface choice (1 sets the path's surface; an
// empty queue declines), and the percent at which the wait dialog cancels (reset: never).
extern "C" {
typedef void (*UIControlQueueSurfaceAnswerFn)(int32_t answer);
typedef void (*UIControlSetClearanceCancelPercentFn)(int32_t percent);
}
#define UI_CONTROL_QUEUE_SURFACE_ANSWER "UIControlQueueSurfaceAnswer"
#define UI_CONTROL_SET_CLEARANCE_CANCEL_PERCENT "UIControlSetClearanceCancelPercent"
