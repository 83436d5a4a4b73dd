/*
** The visibility records and their memory: a junction's sight-line checks (MelbrinVisibility, struct id
** 1600, or 1601 for a check that belongs to a junction; one layout) with their two embedded locations
** (VisibilityLocation), and the visibility design standards (DesignStandard_Visibility, 1650, or 1651
** for those held in a junction standard; one layout). Made, copied, cloned with their junction, freed,
** tidied, found and named here; drawn, gripped and transformed in viz/VIZ_Draw.h.
**
** Ownership: a check owns its Name and Notes, its owned standard copy and every polyline record
** (DwgEntityPLine, 834, whose sPLine is its only owned data) of its two lists; its junction, arm and
** standard references are not owned. A standard owns its two texts.
**
** Units: points and lengths are database units of the junction's drawing-unit factor; Direction is
** radians anticlockwise from +x. The standard's lengths and speeds are the engine's internal units.
**
** Surprising on purpose:
**   - The unit factor, the three references and the failure code are transient: never stored, rebuilt
**     by ValidateVisibilityPointers after a read or a clone (0 / null until then).
**   - A standard list can hold records of other kinds: they stop a copy and are only unlinked, never
**     freed, by the list operations here.
*/
#pragma once
#include "clay/CLAY_SCHAR.h"
#include "general/GEN_POINTS.h"
#include "inc/StructHeader.h"

#include <cstdint>

struct Junction;
struct JunctionArm;

// ---- Records -----------------------------------------------------------------------------------------

// VisibilityLocation::Symbol.
enum VisibilitySymbol : int32_t {
  VISSYMBOL_Circle = 1,
  VISSYMBOL_SightCone = 2,
  VISSYMBOL_Car = 3,
};

// MelbrinVisibility::Flags bits (the others belong to the sight-line tests).
enum VisibilityFlag : uint32_t {
  VISFLAG_Active = 0x1,      // the check is shown
  VISFLAG_Calculated = 0x2,  // its lines and areas are valid
  VISFLAG_Hatched = 0x10,    // its visible areas are hatched
};
// Drawn and gripped only with both.
constexpr uint32_t kVisibilityShownFlags = VISFLAG_Active | VISFLAG_Calculated;

// DesignStandard_Visibility::Flags bit that marks a standard for tidy-up.
constexpr int32_t kVisibilityStandardTidyMark = 0x4;

// The subject or the object of a check (embedded, no header).
struct VisibilityLocation {
  int32_t Symbol;       // VisibilitySymbol; any other value draws nothing
  uint8_t Active;       // the location exists and is drawn
  sPoint Point;
  double Height;
  double Range;
  double SymbolHeight;  // drawing units; 0 or less: from the view
  double Direction;     // radians anticlockwise from +x
  sPoint Grip;          // where its grip stands
  uint8_t GripSet;      // the location has a grip
};

// The subject or object part of a visibility standard: eleven int32 (offsets and heights in the
// internal length unit).
struct DesignStandard_VisibilityLocation {
  int32_t PositionMethod;
  int32_t LateralMethod;
  int32_t LongitudalMethod;
  int32_t LaneNumber;
  int32_t LateralOffset;
  int32_t LongitudalOffset;
  int32_t HeightMethod;
  int32_t FixedHeight;
  int32_t FixedHeightMin;
  int32_t FixedHeightMax;
  int32_t Symbol;
};
static_assert(sizeof(DesignStandard_VisibilityLocation) == 11 * sizeof(int32_t));

struct DesignStandard_VisibilityFieldOfVision {
  int32_t Method;
};

// Struct id 1650, or 1651 for a standard held in a junction standard.
struct DesignStandard_Visibility {
  StructHeader Header;
  int32_t ID;
  sChar *Name;   // owned
  sChar *Notes;  // owned
  int32_t Type;
  int32_t Flags;  // kVisibilityStandardTidyMark marks it for tidy-up
  int32_t DistanceMethod;
  int32_t EquationID;
  int32_t FixedDistance;  // internal length unit
  int32_t TableID;
  int32_t SpeedMethod;
  int32_t FixedSpeed;     // internal speed unit
  DesignStandard_VisibilityLocation Subject;
  DesignStandard_VisibilityLocation Object;
  int32_t LinkedID;
  int32_t ParentID;
  DesignStandard_VisibilityFieldOfVision FieldOfVisionNearSide;
  DesignStandard_VisibilityFieldOfVision FieldOfVisionOffSide;
};

// Struct id 1600, or 1601 for a check of a junction.
struct MelbrinVisibility {
  StructHeader Header;  // Owner: none; the list it hangs in is its OwnerList
  int32_t ID;           // number within its junction; the sub id of its grips
  sChar *Name;          // owned
  sChar *Notes;         // owned; the subject grip's tooltip
  int32_t Type;         // the kind of sight test
  uint32_t Flags;       // VisibilityFlag
  int32_t ArmIndex;     // the arm and lane the subject stands on
  int32_t LaneIndex;
  double VehicleSpeed;
  double GapTime;
  // Transient: 1 mm in the junction's database units (MelbrinCadEntity::_1mm; 0 until validated), the
  // junction and the subject's arm (references).
  double UnitFactor;
  Junction *JunctionPtr;
  JunctionArm *Arm;
  int32_t StandardID;  // the ID of its standard among the junction standard's visibility standards
  // Transient reference to that standard; and an owned standard copy (or null), freed with the check.
  DesignStandard_Visibility *Standard;
  DesignStandard_Visibility *OwnedStandard;
  VisibilityLocation Subject;
  VisibilityLocation Object;
  LinkedList SplayLineList;       // DwgEntityPLine (834) records, owned: the sight lines
  LinkedList VisibilityAreaList;  // DwgEntityPLine (834) records, owned: closed outlines of visible areas
  int32_t FailureCode;            // transient: text id of the sight test's failure, 0 none
};

// True for a record of struct id 1600 or 1601; false for null.
bool IsVisibilityRecord(const void *record);
// True for a record of struct id 1650 or 1651; false for null.
bool IsVisibilityStandardRecord(const void *record);

// ---- Checks ------------------------------------------------------------------------------------------

// A new zeroed check of structID (1600 or 1601) into *record; with a source, its copy: the whole record
// (the new header kept), its own Name and Notes, a new 834 record with a copied polyline for every
// splay line and area, in order; the copy has no junction, arm or owned standard (the standard
// reference stays). A null file or negative line tags the allocation with this module's own. 1; -1 for
// another struct id, a null record pointer or when memory runs out (nothing made, *record null).
int32_t NewVisibility(void **record, int16_t structID, const void *source, const char *sourceFile,
                      int32_t sourceLine);
// Appends a copy of every check of from's VisibilityList to to's, in order. On a failed copy the copies
// this call appended are freed and the checks to held before stay. 1; -1 for a null or erased
// destination or a null source.
int32_t CloneVisibility(Junction *to, const Junction *from);
// Frees what the check owns (texts, owned standard, both polyline lists), clears those fields and the
// standard reference; the record itself stays. 1; -1 for null.
int32_t ReleaseVisibility(MelbrinVisibility *record);
// Unlinks and frees every check of the list with what it owns and empties the list. 1; -1 for null.
int32_t DropVisibilityList(LinkedList *list);
// DropVisibilityList of the junction's VisibilityList. -1 for a null or erased junction.
int32_t DropVisibility(Junction *junction);
// The check's name, "<junction name>-<check name>" (at most 250 units), into out: at most length units
// and always a terminator after them (out holds length + 1), never half a surrogate pair. 1; -1 when a
// pointer is null or length < 1.
int32_t GetVisibilityName(const Junction *junction, const MelbrinVisibility *check, char16_t *out, int32_t length);

// ---- Standards ---------------------------------------------------------------------------------------

// A new zeroed standard of structID (1650 or 1651) into *record; with a source, its copy with its own
// Name and Notes. 1; -1 for another struct id, a null record pointer or when memory runs out.
int32_t NewVisibilityStandard(void **record, int16_t structID, const void *source, const char *sourceFile,
                              int32_t sourceLine);
// Appends copies of source's standards to destination in order. Meeting a record of another kind or a
// failed copy frees the whole destination list and gives -1. 1 (also for an empty source); -1 when
// either list is null.
int32_t CopyVisibilityStandardList(LinkedList *destination, const LinkedList *source);
// Frees a 1650/1651 record with its texts (not unlinked); other records are left alone. 1; -1 otherwise.
int32_t DropVisibilityStandard(DesignStandard_Visibility *record);
// Unlinks every record, frees the 1650/1651 ones and empties the list. 1; -1 for null.
int32_t DropVisibilityStandardList(LinkedList *list);
// For every standard marked with kVisibilityStandardTidyMark: with mode bit 4 unlinked and freed, else
// the mark cleared. 1; -1 for null.
int32_t TidyUpVisibilityStandardList(LinkedList *list, int32_t mode);
// 1 and *out (when given) the first record of the list with that ID and struct id (any for 0); -1 when
// none, or for a null or empty list. The walk stops at a record whose next link is null or itself.
int32_t FindVisibilityStandard(int32_t id, int32_t structID, const LinkedList *list, DesignStandard_Visibility **out);
