/*
** The members the junction, parking-row and airport-stand entity classes share: each hands its engine
** record to its module's create, drop, copy, draw and stream functions, named in one OstrFamilyKind per
** class, and these helpers carry out the rest the same way for all three.
**
** Surprising on purpose:
**   - A drawing's or drag-tool's copy draws with the record's dragging (Preview) and jig-copy
**     (EditedInDrag) bytes set for the one draw in dragging mode; both are restored after.
**   - The required-objects switch of a copy is handed to the module's copy function (the parking rows
**     renumber with it); the copy's required objects are always rebuilt from its own record.
*/
#pragma once
#include <cstdint>

class VdDbDatabase;
class ostrMelbrinGeneralEntity;
struct DoFuncData;
struct MelbrinCadEntity;
struct ReadStreamDetails;
struct WriteStreamDetails;

struct OstrFamilyKind {
  const char16_t *SubclassMarker;  // the DXF subclass marker
  const char16_t *StreamName;      // the name the record is filed under
  // A new record bound to database (variant: the junction type; the other kinds take none). 1 with
  // *record, else -1 with *record null.
  int32_t (*Create)(VdDbDatabase *database, int32_t variant, MelbrinCadEntity **record);
  void (*Drop)(MelbrinCadEntity **record);
  // target becomes a copy of source (copy mode, required-objects switch as the class's clone has them).
  void (*Copy)(MelbrinCadEntity *target, MelbrinCadEntity *source, int32_t copyMode, int32_t requiredObjects);
  void (*Draw)(DoFuncData *context, MelbrinCadEntity *record);
  int32_t (*Write)(WriteStreamDetails *stream, const char16_t *name, MelbrinCadEntity *record);
  int32_t (*Read)(ReadStreamDetails *stream, const char16_t *name, MelbrinCadEntity *record);
  // The record's variant, filed before it as a 32-bit "Type" (junctions); null for the kinds without.
  int32_t (*Variant)(const MelbrinCadEntity *record);
};

// Drops the entity's record when it has one (the class's destructor).
void OstrFamilyDropRecord(ostrMelbrinGeneralEntity *entity, const OstrFamilyKind &kind);
// Draws the record (nothing without one); mode 1 (dragging) sets both drag bytes for the draw.
void OstrFamilyDraw(const ostrMelbrinGeneralEntity *entity, const OstrFamilyKind &kind, DoFuncData *context,
                    int32_t mode);
// Reads the record (made in the entity's database when it has none, else rebound to its drawing); its
// host identifier becomes the entity's. A kind with a variant reads it first: 0 is the lone 0 of an
// entity stored without a record (data version 0, nothing made); one its module cannot make fails the
// stream with nothing made.
void OstrFamilyFileRead(ostrMelbrinGeneralEntity *entity, const OstrFamilyKind &kind, ReadStreamDetails *stream,
                        int32_t mode);
void OstrFamilyFileWrite(const ostrMelbrinGeneralEntity *entity, const OstrFamilyKind &kind,
                         WriteStreamDetails *stream, int32_t mode);
// The target's record is dropped; with a record here the target gets a copy made in the current
// database with (1, 1), both drag bytes set.
void OstrFamilyJigCloneData(const ostrMelbrinGeneralEntity *entity, const OstrFamilyKind &kind,
                            ostrMelbrinGeneralEntity *target);
// Opens the entity for write (when it is in a database and not yet open so) and rebuilds its standard
// required objects; false when it cannot be opened for write.
bool OstrFamilyAddStandardRequiredObjects(ostrMelbrinGeneralEntity *entity);
// Fills copy (a new entity of the class): a copy of the record made in the current database (copy mode
// and required-objects switch handed on), this entity's layer, line type, colour index and line-type
// scale; then the copy's SetHardObjectPointers.
void OstrFamilyClone(const ostrMelbrinGeneralEntity *entity, const OstrFamilyKind &kind, ostrMelbrinGeneralEntity *copy,
                     int32_t copyMode, int32_t requiredObjects);
