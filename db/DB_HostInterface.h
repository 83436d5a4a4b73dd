/*
** The head of every engine object that stands for an object of the host drawing (paths, parking rows,
** airport stands, roundabouts, intersections): MelbrinCadEntity, a StructHeader followed by the
** HostInterfaceData, and the records that hang off the head: AuditException (struct id 340),
** WarningSymbol (123) and ControlEntity (124).
**
** Owns these records. This file gives their layout and how they are freed; the record header of the
** stream layer (DB_FileReadCommon.h) reads and writes them. Binding to a drawing, numbering, cloning,
** linking and drawing them belong to the standard-object and warning-symbol services.
**
** Surprises: a warning symbol holds its actual and test values as doubles also when they are whole
** numbers (ValueType 1, converted exactly from their 32-bit values), since the stored form keeps them as
** distances; the LinkedFlags bit 0x4 marks a change that reaches the stored data once (the header writer
** clears it).
*/
#pragma once
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "dwg/DWG_DWGENTS.h"
#include "general/GEN_MATRIX.h"
#include "general/GEN_POINTS.h"
#include "inc/CADObjectIdentifier.h"
#include "inc/StructHeader.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct DrawingSettings;
struct DwgEntityDrawing;
struct DwgExternalEntity;
struct ReportingStyle;
struct ScalingUnitDetails;

constexpr int32_t kHostDetailsChars = 250;     // UTF-16 units, the terminating zero included
constexpr int32_t kSavedVersionsEntries = 11;  // ten versions and the terminating 0

// The version block: the first members of a HostInterfaceData and of the library and standards file
// records, stored as the "VersionData" group.
struct VersionDataBlock {
  char16_t HostDetails[kHostDetailsChars];    // title of the host application that last saved the data
  int32_t SavedVersions[kSavedVersionsEntries];  // versions (x 100 for old data, -1 unknown) ended by 0
};

// LinkedFlags bits.
enum HostLinkedFlag : uint16_t {
  LINKED_Visited = 0x1,       // visited in the current update pass
  LINKED_UpdateFailed = 0x2,  // the last update of this object failed
  LINKED_ChangeMark = 0x4,    // changed since it was last stored; the header writer clears it
  LINKED_Changed = 0x8,       // changed
};

// ControlEntity flags.
enum ControlEntityFlag : uint16_t {
  CONTROL_Controls = 0x1,         // this object controls the linked one
  CONTROL_ControlledBy = 0x2,     // this object is controlled by the linked one
  CONTROL_HostObject = 0xC,       // the link goes to a host object (bits 2 and 3)
  CONTROL_DeleteIfUnused = 0x10,  // the host object is erased once no pass confirms it
  CONTROL_ElevationDatum = 0x20,  // ElevationDatumPoint is stored
};

// Struct id 340: an audit failure that the user accepted, kept with the object that failed it.
struct AuditException {
  StructHeader Header;
  int32_t AuditRef;
  uint16_t CustomID1;
  uint16_t CustomID2;
  uint16_t MinMax;
  uint16_t OwnerStructID;  // struct id of the record that holds the exception; set on reading
  sChar *ResultValues2;
  sChar *ResultValues3;
  sChar *ResultValues3Sub1;
  sChar *ResultValues3Sub2;
  int32_t AuditTestNo;
  int32_t Flags;        // bit 0x1: justified
  int32_t ChangedDate;
  sChar *ResultValues;
  sChar *Justification;
  sChar *JustifiedBy;
  sChar *JustifiedDate;
  sChar *ApprovedBy;
  sChar *ApprovedDate;
  sChar *Comments;
  sChar *Computer;
};

// Struct id 123: a warning marker on a standard object.
struct WarningSymbol {
  StructHeader Header;
  int16_t Type;        // kind of warning: row of the type map and glyph
  int16_t TestID;      // the check that failed: row of the test-id map
  int16_t CustomID1;   // sub-identifiers of the failing element; above 0 shown through the map's formats
  int16_t CustomID2;
  sPoint Location;     // where the problem is (drawing units)
  sPoint Associate;    // a second point, valid when AssociateValid is non-zero
  uint16_t AssociateValid;
  sPoint DisplayLocation;
  sPoint GripLocation;
  int32_t GripGlyph;
  int32_t GripColour;  // above 0 overrides the grip's colour
  int16_t ValueType;   // 0 no values, 1 whole numbers, 2 real values
  sChar *EntityName;
  sChar *EntitySubName1;
  sChar *EntitySubName2;
  sChar *ShortText;
  sChar *Description;  // the long description, rebuilt from the maps (not stored)
  sChar *DisplayText;
  sChar *ActualValueText;
  sChar *StandardValueText;
  int16_t MinMax;      // below 0 under the minimum, above 0 over the maximum
  int32_t TextColour;  // 0x00BBGGRR
  double ActualValue;  // a whole number (ValueType 1) is held as a double of the same value
  double TestValue;
};

// Struct id 124: a link from a standard object to an object it controls or is controlled by.
struct ControlEntity {
  StructHeader Header;
  uint16_t ID;           // link number within its list, from 1
  uint16_t ObjectType;   // struct id of the linked standard object
  int32_t ObjectID;      // unique number of the linked standard object
  uint16_t Flags;        // ControlEntityFlag
  uint8_t Mark;          // scratch mark of an update pass
  int32_t Data;
  int32_t ObjectIndex;
  int32_t CADObjectCRC;
  int32_t ObjectCRC;
  sPoint ElevationDatumPoint;  // stored when Flags has CONTROL_ElevationDatum
  sChar *Options;
  CADObjectIdentifier CADObjectID;  // the linked host object
  sChar *ObjectGUID;
  uint16_t ReactorAttached;  // in memory only: this link attached the entity as the object's reactor
  // In memory only: the system itself moved the linked host object (a sign block put on the ground);
  // the change notice that move raises is then not taken for the user's.
  uint8_t MovedBySystem;
  // In memory only, for the maintaining pass of the controlled host objects: set on every record before
  // a pass and cleared when the pass confirms the record (a record still stale at the end goes); the
  // corridor's automatic rebuild was switched off by the pass; the corridor is to be rebuilt even when
  // it is not out of date.
  uint8_t Stale;
  uint8_t RebuildSwitchedOff;
  uint8_t RebuildForced;
};

// The host-side identity of a standard object.
struct HostInterfaceData {
  VersionDataBlock VersionData;
  uint16_t UpdateCounter;
  uint16_t UpdateCounterAtLastAudit;
  int32_t ID;                       // unique number among the objects of its struct id; -1 for none
  ReportingStyle *ReportingStylePtr;  // the object's reporting style, not owned
  int32_t ReportingStyleID;         // stored id of the reporting style
  sChar *Title;
  sChar *Comment;
  sChar *Draftsman;
  sChar *Description;
  sChar *ExtraText;                 // the further text, copied and freed with the others
  sChar *StatusText;
  uint16_t DrivingConvention;
  uint16_t LayeringConvention;
  int32_t LevelNumber;
  ScalingUnitDetails *DrawingUnits;  // the drawing unit, a member of the block's units list
  double UnitToDUFactor;             // user units per drawing unit
  double DBUnitToDwgDistanceFactor;  // drawing units per internal length unit; 0 counts as 1.0
  LinkedList AuditExceptions;        // AuditException records
  LinkedList WarningSymbols;         // WarningSymbol records
  LinkedList Visibility;             // visibility records of the object
  LinkedList VisibilityOptions;      // JunctionVisibilityOption records (1671), owning nothing
  LinkedList PlainRecords;           // records copied byte for byte with the object
  LinkedList ControlEntities;        // ControlEntity records
  uint16_t LinkedFlags;              // HostLinkedFlag bits
  CADObjectIdentifier SurfaceCADObjectID;
  int32_t SurfaceFlags;
  CADObjectIdentifier EGSurfaceCADObjectID;  // the existing-ground surface
  DrawingSettings *Settings;         // the drawing the object belongs to, not owned
  CADObjectIdentifier HostEntityID;  // the object's host entity; cleared when the object is dropped
  // The grip list of the drawing model and the current grip, which points into it (or is null).
  DwgEntityGripList Grips;
  DwgEntityGrip *ActiveGrip;
  int32_t GripSetting;
  sMatrix DeferredTransform;         // transform kept for a deferred update
  int32_t DeferredUpdateValue;
  uint16_t UpdatePassNumber;
  uint8_t HasDeferredTransform;
  uint8_t UpdatePending;
  uint8_t DefersUpdates;
  uint8_t NoNumber;                  // a temporary object: no number, not a drawing object
  uint8_t UpdateBlocked1;            // either blocking byte keeps the object out of link updates
  uint8_t UpdateBlocked2;
  uint8_t CopyPassive;               // copies get UpdateBlocked1 set
  uint8_t InControllerUpdate;        // guard against re-entering the controller update
  // Drag-tool state bytes. The host entity sets EditedInDrag (jig copy) and Preview (dragging) while it
  // is drawn for a drag, on drag-tool copies and around grip moves; GripsOnly is the grip-selection
  // byte, cleared whenever the grips are defined anew.
  uint8_t EditedInDrag;
  uint8_t GripsOnly;
  uint8_t Preview;
  uint8_t BeingDragged;
  uint8_t ReadFromStream;            // 1 once the data were read from a stream
  uint32_t HostIdentity;             // identity word of the host entity
  void *UpdatingEntity;              // the object whose update is running into this one
  DwgExternalEntity *WrappingEntity;  // the drawing-model entity that wraps the object, not owned
  DwgEntityDrawing *OwnDrawing;       // the object's own drawing-model drawing, owned
  // Host entity state: a grip move or transformation under way, a host grip edit under way, and the
  // user's consent (given before the erase) to erase the controlled objects with the entity.
  uint8_t Transforming;
  uint8_t GripEditing;
  uint8_t EraseConfirmed;
  uint16_t ChangeStamp;              // the block's command counter after the last grip move or transform
  uint8_t Hidden;                    // the object draws nothing
  // One-shot: the next maintenance of the object's controlled drawing objects only clears it (set by
  // the interactive edits that leave those objects as they are).
  uint8_t SkipControlMaintenance;
  // An undo notice (the kind's change notice with 2) is owed to the object once the running undo or
  // redo command ends; the host's editor reactor delivers and clears it.
  uint8_t UndoNoticePending;
  // Set by the host while the command that creates the object is open: the object is not drawn yet.
  uint8_t Creating;
  // In memory only: the status word (HOSTSTATUS_ bits) and the one-shot bytes of the maintaining pass of
  // the controlled host objects: busy for the duration of a pass; force (maintain even when the skip
  // byte is set); quiet (no messages in the next pass; also used by the object's own erase); the
  // failed-erase warning was shown (once until an erase succeeds). The skip byte is
  // SkipControlMaintenance, the pending-update byte UpdatePending.
  uint32_t StatusWord;
  uint8_t MaintainBusy;
  uint8_t ForceControlMaintenance;
  uint8_t QuietControlMaintenance;
  uint8_t EraseWarningShown;
};

// HostInterfaceData::StatusWord bits.
enum HostStatusBit : uint32_t {
  HOSTSTATUS_NoControlMaintenance = 0x200,  // the maintaining pass leaves the controlled objects alone
};

// A standard object as every kind begins.
struct MelbrinCadEntity {
  StructHeader Header;  // Owner: the DrawingSettings of the drawing
  HostInterfaceData HostData;

  // Fixed lengths in the object's drawing units: length in millimetres x 1000 x its
  // DBUnitToDwgDistanceFactor (0 counts as 1). Without an object (null) the length in millimetres.
  static double _1mm(const MelbrinCadEntity *object);
  static double _10cm(const MelbrinCadEntity *object);
  static double _50cm(const MelbrinCadEntity *object);
  static double _1m(const MelbrinCadEntity *object);
  static double _1cm(const MelbrinCadEntity *object);
  static double _10m(const MelbrinCadEntity *object);
  static double _100m(const MelbrinCadEntity *object);
  static double _1km(const MelbrinCadEntity *object);
  static double _5cm(const MelbrinCadEntity *object);
  static double _25cm(const MelbrinCadEntity *object);
  // One foot (304.8 mm) the same way.
  static double _1ft(const MelbrinCadEntity *object);
  // mm x 1000 x the factor (0 counts as 1); without an object mm unchanged.
  static double GetPhysicalDistancemm(const MelbrinCadEntity *object, double mm);
};

// The texts each record owns, in record order: what a copy duplicates and a drop frees.
inline std::array<sChar **, 12> AuditExceptionTexts(AuditException *e) {
  return {&e->ResultValues2, &e->ResultValues3, &e->ResultValues3Sub1, &e->ResultValues3Sub2,
          &e->ResultValues,  &e->Justification, &e->JustifiedBy,       &e->JustifiedDate,
          &e->ApprovedBy,    &e->ApprovedDate,  &e->Comments,          &e->Computer};
}
inline std::array<sChar **, 8> WarningSymbolTexts(WarningSymbol *s) {
  return {&s->EntityName,  &s->EntitySubName1, &s->EntitySubName2,  &s->ShortText,
          &s->Description, &s->DisplayText,    &s->ActualValueText, &s->StandardValueText};
}
inline std::array<sChar **, 2> ControlEntityTexts(ControlEntity *l) { return {&l->Options, &l->ObjectGUID}; }

// Appends to destination a copy of every record of source: its body as it stands, then each text that
// textsOf names given a copy of its own. 1; -1 for a null list or when memory runs out (the copies made
// so far stay).
template <typename Record, size_t N>
int32_t CopyRecordListWithTexts(LinkedList *destination, const LinkedList *source, int16_t structID,
                                std::array<sChar **, N> (*textsOf)(Record *)) {
  if (!destination || !source) return -1;
  for (auto *item = static_cast<Record *>(source->Head); item; item = NextRecord(item)) {
    auto *copy = static_cast<Record *>(AllocateMemory(structID, int32_t(sizeof(Record)), __FILE__, __LINE__));
    if (!copy) return -1;
    CopyListStruct(copy, item);
    const std::array<sChar **, N> from = textsOf(item), to = textsOf(copy);
    for (size_t i = 0; i < N; ++i) {
      *to[i] = nullptr;
      CopysChars(__FILE__, __LINE__, to[i], *from[i]);
    }
    AddToLList(copy, destination);
  }
  return 1;
}

// Frees one audit exception with its texts (not unlinked) and clears *record; nothing for null.
void ReleaseAuditException(AuditException **record);
// Frees every audit exception of the list with its texts and empties the list. Returns 1 (also for null).
int32_t ReleaseAuditExceptionList(LinkedList *list);
// Appends to destination a copy of every audit exception of source with its texts (the engine's own copy,
// used when no host layer serves CloneAuditExceptionList). 1; -1 for a null list or when memory runs out
// (the copies made so far stay).
int32_t CopyAuditExceptionList(LinkedList *destination, const LinkedList *source);

// Frees the symbol and its eight texts and clears *symbol; does not unlink it. 1, or -1 without a symbol.
int32_t DropWarningSymbol(WarningSymbol **symbol);
// Frees every symbol of the list with its texts and empties the list. Returns 1 (also for null).
int32_t DropWarningSymbolList(LinkedList *list);
// Frees every link of the list with its two texts and empties the list. Returns 1 (also for null).
int32_t DropControlEntityList(LinkedList *list);
// Frees everything the head owns (audit exceptions, warning symbols, visibility records and options, plain
// records, grips, links, texts, its own drawing) and clears those pointers; the record itself stays.
// Returns 1 (also for null).
int32_t DropHostInterfaceData(HostInterfaceData *host);
