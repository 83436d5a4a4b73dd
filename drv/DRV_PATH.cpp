/*
** Records of the path engine: the deep copy and the drop of ControllingObjectData.
*/
#include "drv/DRV_PATH.h"

#include <cstring>

int32_t CopyControllingObjectData(ControllingObjectData *destination, const ControllingObjectData *source) {
  if (!destination || !source) return -1;
  if (destination == source) return 1;
  sChar *options = destination->Options;
  std::memcpy(static_cast<void *>(destination), source, sizeof *destination);
  destination->Options = options;
  CopysChars(SCHAR_TAG, &destination->Options, source->Options);
  return sCharLen(source->Options) > 0 && !destination->Options ? -1 : 1;
}

int32_t DropControllingObjectData(ControllingObjectData *data) {
  if (!data) return -1;
  DropsChar(&data->Options);
  std::memset(static_cast<void *>(data), 0, sizeof *data);
  return 1;
}
