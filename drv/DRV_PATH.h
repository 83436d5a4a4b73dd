/*
** Records of the path engine. So far: ControllingObjectData, the reference to the drawing object that
** controls a path as a whole or one of its sections (held inline in both), with its deep copy and its
** drop. The stream layer stores it (DB_FileReadCommon.h).
*/
#pragma once
#include "clay/CLAY_SCHAR.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

// What controls a path or a section. ID 0: nothing does, and the other fields mean nothing.
struct ControllingObjectData {
  uint16_t ID;          // number of the controlling link (ControlEntity ID); 0 none
  uint16_t SubID;
  uint16_t Flags;
  uint16_t Command;
  uint16_t Section;
  uint16_t SubSection;
  double Value;         // a distance (drawing units)
  sPoint Point;         // drawing units
  sChar *Options;       // owned
};

// Copies every field of source into destination, Options as a copy of its own (the destination's
// former Options is freed). Returns 1; -1 for a null record or when memory runs out.
int32_t CopyControllingObjectData(ControllingObjectData *destination, const ControllingObjectData *source);
// Frees Options and zeroes every field. Returns 1; -1 for a null record.
int32_t DropControllingObjectData(ControllingObjectData *data);
