/*
** VendrakMaintainedEntityData: the record of one maintaining pass over a standard object's controlled
** host objects. The host zeroes it, the engine's walk hands it to every sub-entity call and the host's
** handlers count their progress steps into it.
**
** Surprising on purpose:
**   - Its first four fields are the progress record (VendrakProgressBarControlData) the host's progress
**     services work on, so the pass record is handed to them as it stands. The first word of the
**     progress record is not read by those services: during a pass it is the counting switch.
**   - The message text is owned by the pass: whoever leaves a message puts a text allocated by the
**     engine's memory service there (struct id of a text record), and the pass frees it at its end.
*/
#pragma once
#include <cstddef>
#include <cstdint>

struct sChar;

struct VendrakProgressBarControlData {
  int32_t Counting;      // non-zero during the counting pass; not read by the progress services
  int32_t TotalSteps;    // the counting pass adds to it
  int32_t StepsDone;
  int32_t LastPosition;  // last meter position shown, 0 to 50
};

struct VendrakMaintainedEntityData {
  int32_t Counting;
  int32_t TotalSteps;
  int32_t StepsDone;
  int32_t LastPosition;
  int32_t MessageKind;  // non-zero when a message for the user was left during the pass
  sChar *MessageText;
};

static_assert(offsetof(VendrakMaintainedEntityData, Counting) == offsetof(VendrakProgressBarControlData, Counting));
static_assert(offsetof(VendrakMaintainedEntityData, TotalSteps) == offsetof(VendrakProgressBarControlData, TotalSteps));
static_assert(offsetof(VendrakMaintainedEntityData, StepsDone) == offsetof(VendrakProgressBarControlData, StepsDone));
static_assert(offsetof(VendrakMaintainedEntityData, LastPosition) ==
              offsetof(VendrakProgressBarControlData, LastPosition));

// The progress record inside a pass record.
inline VendrakProgressBarControlData *ProgressOf(VendrakMaintainedEntityData *pass) {
  return reinterpret_cast<VendrakProgressBarControlData *>(pass);
}
