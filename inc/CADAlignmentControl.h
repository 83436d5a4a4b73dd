/*
** CADAlignmentControl: the engine's description of one controlled host object of a junction (a road-surface
** alignment or polyline, a road-marking line, a sign container, plate or post, a lane turn-arrow insert),
** handed to the host's MaintainControlledSubEntity service, which makes or updates the drawing object and
** answers with its identifier text. The engine builds and owns each record (zeroed first, then filled per
** kind); the host only reads it, except for IdentifierText.
**
** Surprising on purpose:
**   - The host keeps one bookkeeping record per object under the key (UserData, UniqueID, SubPartID,
**     SubPartCount), so every kind puts what tells its objects apart into those four fields:
**       kind 10/20 surface line: UniqueID = the line's key (2001 to 2067); SubPartID, SubPartCount 0.
**       kind 10 road-marking line: UniqueID = the marking's Type, SubPartID = its SubType, SubPartCount =
**         the line's index among the lines of its marking handed over (0, 1, 2 ...).
**       kind 40 to 43 sign objects: PartCode = the location id + 4000 (the container), UniqueID = the
**         location id + 4000 (a plate: the sign id + 4000), SubPartID = the sub-identifier (the set for a
**         container, 100 + post number, 50 or 0 for a plate), SubPartCount = the set (10 mounted, the 3D
**         view; 20 laid out, the plan view).
**       kind 60 lane turn arrow: PartCode and UniqueID 5000, SubPartID and SubPartCount the arrow lane.
**   - UserData is the arm number: the arm's ArmIndex + 1, 0 for an object of the junction as a whole; sign
**     objects carry their location's SubEntityID there.
**   - Texts are UTF-16. Name and BlockFolder point at texts the engine owns for the duration of the call;
**     SolutionText and IdentifierText are buffers of 256 units inside the record, written by the other
**     side: a reader never trusts their terminator, it copies at most 255 units and terminates the copy.
**   - Distances are database units of the junction, angles radians.
*/
#pragma once
#include "general/GEN_POINTS.h"

#include <cstddef>
#include <cstdint>

struct sPLine;

// Kinds of controlled object (CADAlignmentControl::Kind).
enum CADAlignmentControlKind : int32_t {
  CADCONTROL_Begin = 1,           // opens the list of the entity's controlled objects; the host makes nothing
  CADCONTROL_End = 2,             // closes it (the civil edition's finishing step)
  CADCONTROL_Polyline = 10,       // a host polyline: a road-marking line or a splitter-island surface line
  CADCONTROL_Alignment = 20,      // a host alignment: a road-surface construction line
  CADCONTROL_SignContainer = 40,  // opens the objects of one sign location in one set
  CADCONTROL_SignPlate = 41,      // a sign block insert
  CADCONTROL_SignPost = 42,       // a post of a sign location
  CADCONTROL_SignContainerEnd = 43,
  CADCONTROL_LaneTurnArrow = 60,  // a lane turn-arrow block insert
};

// CADAlignmentControl::Options bit values.
enum CADAlignmentControlOption : uint32_t {
  CADCONTROLOPT_Direction = 0x1,  // a road-marking line's direction flag
};

// Size of the two text buffers of the record, in UTF-16 units with the terminator.
inline constexpr int32_t kCADControlTextUnits = 256;
// PartCode and UniqueID of a lane turn-arrow insert.
inline constexpr int32_t kLaneTurnArrowPartCode = 5000;
// The sets of sign objects (SubPartCount).
inline constexpr int32_t kSignSetMounted = 10;
inline constexpr int32_t kSignSetLaidOut = 20;

// Where a lane turn-arrow block is inserted and how large it is drawn.
struct LaneTurnArrowControl {
  sPoint Point;   // insertion point (x, y, z): the middle of the arrow's leading edge
  double Angle;   // rotation of the block in radians
  double Length;  // along the block's y axis
  double Width;   // along the block's x axis
};

struct CADAlignmentControl {
  int32_t Kind;               // CADAlignmentControlKind
  const char16_t *Name;       // display name; for a turn arrow or a sign plate its block name
  const char16_t *BlockFolder;  // folder of the block files (turn arrows, sign plates)
  sPLine *Polyline;           // the geometry of a line object; owned by the caller
  int32_t PartCode;           // the object that holds this one: a sign container, 5000 for a turn arrow
  int32_t UniqueID;           // the object code (see the key above)
  int32_t SubPartID;
  int32_t SubPartCount;
  int32_t UserData;           // arm number: ArmIndex + 1, 0 for the junction level (signs: SubEntityID)
  ::LaneTurnArrowControl LaneTurnArrowControl;

  // Road-marking line.
  uint32_t Options;                             // CADCONTROLOPT_ bits
  char16_t SolutionText[kCADControlTextUnits];  // the road-marking solution's data for the line
  // Written by the host when it made or updated the object: the object's identifier (for a road-marking
  // line the text of the line-marking data it attached).
  char16_t IdentifierText[kCADControlTextUnits];

  // Sign location, post and plate.
  sPoint BasePoint;       // where the set stands: the datum point (mounted set) or the location (laid out)
  sPoint ReferencePoint;  // the sign location on the ground
  double Direction;       // alignment + rotation of the location - pi/2
  double Rotation;        // the location's own rotation
  double PostRadius;
  double PostHeight;
  int32_t Colour;          // true colour 0x00BBGGRR of the post and the plate's back
  int32_t NumberOfPosts;
  sPoint PostPoint;        // centre of the post's base
  double PostPosition;     // position of the post along the row of posts, 0 in the middle
  sPoint PlatePoint;
  sPolarPoint PlateOffset;  // the plate point from the location in the post's frame (plan distance, direction)
  double PlateAngle;
  double Width;           // plate width
  double Height;          // plate height
  double MountingHeight;  // height of the plate's lowest point above the ground
  int32_t Shape;          // 1 circle, 2 triangle, 3 inverted triangle, 5 diamond, 6 octagon, else rectangle

  // The sign objects in the container's own coordinates (the container stands at BasePoint, raised by
  // the ground's elevation at ReferencePoint, turned by Direction; its set, 10 or 20, is SubPartCount and
  // its code PartCode): a post's base centre, a plate's position, its turn in the container and the
  // height of its lowest point, and the true colour of a plate's back (0x00BBGGRR).
  sPoint PostBase;
  sPoint SignPosition;
  double SignRotation;
  double SignBaseElevation;
  int32_t BackColour;
};

static_assert(offsetof(CADAlignmentControl, Kind) == 0);
static_assert(sizeof(LaneTurnArrowControl) == 48, "LaneTurnArrowControl is a point and three doubles");
static_assert(sizeof(CADAlignmentControl::SolutionText) == 512, "the solution text is 256 UTF-16 units");
static_assert(sizeof(CADAlignmentControl::IdentifierText) == 512, "the identifier text is 256 UTF-16 units");
