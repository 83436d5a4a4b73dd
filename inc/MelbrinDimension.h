/*
** MelbrinDimension: a live dimension shown beside geometry while a junction is edited by its grips (a
** length, an angle or a length along a polyline), kept in fixed arrays of kMelbrinDimensionArrayEntries
** inside the junction record. The object enabler's dimension services (HOST/VRX/OE_Dimensions.h) set,
** clear, copy and draw it.
**
** Surprising on purpose:
**   - A record with Type 0 is a free slot; Path is the only part it owns, and an entry is cleared
**     (ClearDimension) before it is set again.
**   - Format is a printf-style format of one double (two with DIMENSION_TwoValues) written by engine
**     code only; it is never read from a file or from the user.
**   - TextStyle stays null until the junction drawing defines its text-style record.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"
#include "inc/StructHeader.h"

#include <cstdint>

constexpr int32_t kMelbrinDimensionArrayEntries = 16;
constexpr int32_t kMelbrinDimensionFormatChars = 100;  // the terminating zero included

enum MelbrinDimensionType : int32_t {
  DIMENSION_Free = 0,
  DIMENSION_Linear = 1,
  DIMENSION_Angular = 3,
  DIMENSION_AlongPolyline = 4,
  DIMENSION_LinearWithBreak = 5,  // other values draw nothing
};

enum MelbrinDimensionFlag : uint32_t {
  DIMENSION_ArrowAtStart = 0x1,
  DIMENSION_ArrowAtEnd = 0x2,         // angular: at both ends
  DIMENSION_TextBeyondEnd = 0x4,      // linear
  DIMENSION_TextAtMiddle = 0x8,       // linear, no fit test
  DIMENSION_TickAtStart = 0x10,
  DIMENSION_TickAtEnd = 0x20,
  DIMENSION_DrawArc = 0x40,           // angular
  DIMENSION_LeaderAt10 = 0x80,        // leader anchored at 10 % of the length
  DIMENSION_LeaderAt90 = 0x100,       // at 90 %
  DIMENSION_LeaderAtMiddle = 0x200,   // at the middle; of the three leader bits the lowest set wins
  DIMENSION_LeaderKeepsText = 0x400,  // leader without moving the text reference
  DIMENSION_AbsoluteTextAngle = 0x800,
  DIMENSION_TwoValues = 0x1000,       // the format takes Value and SecondValue
};

struct MelbrinDimension {
  StructHeader Header;    // left zero by the dimension services
  int32_t Type;           // MelbrinDimensionType
  uint32_t Flags;         // MelbrinDimensionFlag bits
  sPoint StartPoint;
  sPoint EndPoint;
  sPoint VertexPoint;     // angular: the vertex of the angle
  sPLine Path;            // along a polyline: the measured polyline (owned)
  double Angle;           // radians from StartPoint to EndPoint; angular: the text angle (0: vertex to end)
  double Value;           // the measured value in database units
  char16_t Format[kMelbrinDimensionFormatChars];  // empty: no text
  void *TextStyle;        // the junction drawing's text-style record (not owned); null: TextSize applies
  double TextScale;       // positive: the text height factor is TextScale x 1.2, else 1.2
  double TextSize;
  int32_t ColourOverride; // 0x00BBGGRR drawn instead of the attributes' colour; 0 none
  double LeaderLength;    // from the leader anchor to the text
  double TextAngle;       // leader direction, added to the dimension's unless DIMENSION_AbsoluteTextAngle
  double SecondValue;
};
