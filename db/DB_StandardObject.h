/*
** Standard objects: the engine records that stand for objects of the host drawing (paths 203, parking
** rows 1100, airport stands 1420, roundabouts 1500, intersections 1506), all beginning with a
** MelbrinCadEntity head (DB_HostInterface.h). Recognising one by its struct id, the map to the drawing
** model's entity kinds (900, 901, 902, 904), binding to a drawing's settings, unique object numbers,
** deep copies of the head, links between controlling and controlled objects and the propagation of
** changes along them, transforms, and fixed lengths in drawing units.
**
** Surprising on purpose:
**   - Roundabouts and intersections share the drawing-model kind 904, but are numbered apart and the
**     kind 904 maps back to 1500 only. Lookups of a record's kind handlers go through its drawing-model
**     kind, so that intersections reach the junction handlers.
**   - An object counts as erased only when the host says so (IsMelbrinCadEntityErasedInHost): a hostless
**     engine sees every object.
**   - Two module-wide recursive locks serialise linking and updating; an update started from inside an
**     update (a kind's handler updating what it controls in turn) joins the running pass, and a cycle
**     of controlling links stops at the first object met twice.
**   - Records of any other struct id are refused by every operation (null, 0, 1 or -1 as each says).
*/
#pragma once
#include "db/DB_HostInterface.h"

#include <cstdint>

struct ControllingObjectData;
struct DrawingSettings;
struct DwgEntity;
struct sMatrix;

// ---- Recognising and mapping -------------------------------------------------------------------------

// The record as a standard object when its struct id is one of 203, 1100, 1420, 1500, 1506; else null
// (also for null).
MelbrinCadEntity *VoidIsValidMelbrinCadEntity(const void *record);
// 1 when the object's host entity is not erased (IsMelbrinCadEntityErasedInHost), else 0 (also for a
// record that is not a standard object).
int32_t IsMelbrinCadEntityActive(void *object);
// The drawing-model kind of a standard object (203 -> 900, 1100 -> 901, 1420 -> 902, 1500 and 1506 ->
// 904); 0 for anything else.
int32_t GetDwgEntityStructIDforMelbrinCadEntity(const void *object);
int32_t GetDwgEntityStructIDforMelbrinCadEntityStructID(int32_t structID);
// The engine struct id that a drawing-model entity of kind 900, 901, 902 or 904 carries (904 -> 1500);
// 0 for another kind or null.
int32_t GetMelbrinCadEntityStructIDforDwgEntity(const DwgEntity *entity);
// The engine record that a drawing-model entity of kind 900, 901, 902 or 904 carries; with a struct id
// other than 0 only when it equals GetMelbrinCadEntityStructIDforDwgEntity of the entity. Else null.
void *GetMelbrinCadEntityformDwgEntity(const DwgEntity *entity, int32_t structID);

// ---- Objects of a drawing ----------------------------------------------------------------------------

// 1 when the drawing's entity list holds a standard object that is not erased, of that struct id (any
// when 0); else 0 (also for null settings).
int32_t MelbrinCadEntityExistsInDrawing(DrawingSettings *settings, int32_t structID);
// The first standard object of the drawing's entity list other than skip, of that struct id (any when
// 0), with that ID and not erased; null when none.
MelbrinCadEntity *FindMelbrinCadEntityByNumber(DrawingSettings *settings, const void *skip, int32_t structID,
                                               int32_t number);
// Frees the object through its kind's drop function, which clears *object. Returns 1, also for null
// and for records that are not standard objects (left alone).
int32_t DropMelbrinCadEntityData(void **object);

// ---- Binding and numbering ---------------------------------------------------------------------------

// Binds the object to the drawing of settings (may be null): owner and settings pointer, the surfaces,
// driving and layering conventions, level and drawing units copied from it, the scale factors
// UnitToDUFactor = 1 / scale and DBUnitToDwgDistanceFactor = 1 / (scale x the drawing unit's factor)
// where scale is the settings' drawing scale divided by the scale argument when that is not 0; then its
// number: -1 with the no-number flag, else the number given when not 0, else SetUniqueObjectNumber.
// A scale that comes out 0 or not finite counts as 1; a drawing without units counts as metres.
// 1; -1 for a record that is not a standard object.
int32_t SetHostDataDrawingScaleData(void *object, uint8_t noNumber, int32_t number, DrawingSettings *settings,
                                    double scale);
// The DBUnitToDwgDistanceFactor SetHostDataDrawingScaleData gives an object of the drawing of settings
// (may be null) drawn at scale (0: the drawing's own): drawing units per internal length unit.
double DrawingDistanceFactor(DrawingSettings *settings, double scale);
// Gives the object the lowest number from 1 that no other live object of its struct id in its drawing
// holds (erased objects give theirs back; roundabouts and intersections are numbered apart). 1; -1 for
// a record that is not a standard object.
int32_t SetUniqueObjectNumber(void *object);

// ---- Copies ------------------------------------------------------------------------------------------

// destination becomes a deep copy of source: every list, text and grip its own; the own drawing is not
// copied (null). A source with the copy-passive mark gives a copy that takes no part in link updates.
// destination's former contents are overwritten without being freed (give an empty head). Returns 1
// (nothing for null or the same record).
int32_t CloneHostInterfaceData(HostInterfaceData *destination, const HostInterfaceData *source);
// destination's grips (released first) become copies of source's, the copy of source's active grip the
// active grip; the grip setting is copied. Returns 1 (nothing for null or the same record).
int32_t CloneHostDataGripList(HostInterfaceData *destination, const HostInterfaceData *source);
// The visibility records of source copied into destination's (empty) list; when a copy fails the copied
// list is dropped and -1 returned. 1 otherwise.
int32_t CloneHostVisibilityLists(HostInterfaceData *destination, const HostInterfaceData *source);
// Appends to destination a byte copy of every record of source with its struct id and size. 1; -1 when
// memory runs out.
int32_t CopyPlainRecordList(LinkedList *destination, const LinkedList *source);
// Appends to destination a copy of every link of source with its Options and ObjectGUID texts. 1; -1
// when memory runs out.
int32_t CloneControlEntityList(LinkedList *destination, const LinkedList *source);

// ---- Links between objects ---------------------------------------------------------------------------

// The number for a new link of the list: one above the highest, or, where a stored link already holds
// 65535 (one more would wrap to 0, which means no link), the lowest number no link holds; 0 when every
// number is held.
uint16_t NextLinkNumber(const LinkedList &links);
// The number of the object's controlling link (flag bit 0) to that host object, appended with flags 13
// and the number one above the highest of the list when missing; 0 for a record that is not a
// standard object, an invalid identifier, or when memory runs out.
int32_t GetControllingObjectIDFromCADObjectID(void *object, const CADObjectIdentifier *identifier);
// Records that controlling controls controlled: unless oneWay, a link with flags 1 on the controlling
// side (made once, the controlling object opened for editing around the change); in both cases the
// controlled object's back link with flags 2, made once. Returns the back link; null when either is not
// a standard object or memory runs out.
ControlEntity *LinkMelbrinCadEntities(void *controlling, void *controlled, int32_t oneWay);
// Hands a change of object on to the objects it controls: each controlled object that still exists and
// links back is opened, checked by its kind, transformed by matrix (when given) or updated from object
// with its back link and updateValue, marked visited (LinkedFlags bit 0, and bit 1 when its update
// failed) and saved. Links to missing objects, links without a back link and links the kind rejects are
// removed. An object that defers updates keeps the value (and a copy of the matrix) and marks itself and
// its drawing pending. Returns 1, or -1 when the object was already visited in the running pass (a
// cycle stops there).
int32_t UpdateControlEntities(void *object, int32_t updateValue, sMatrix *matrix);

// ---- Transforms --------------------------------------------------------------------------------------

// Transforms the Associate, Location, DisplayLocation and GripLocation of every warning symbol by the
// current matrix; value is not read. Returns 1 (nothing for null).
int32_t TransformHostInterfaceData(HostInterfaceData *host, sMatrix *matrix, int32_t value);
// Nothing for absent or inactive data (ID 0); with Flags bit 0 the stored direction (Value, radians)
// turns about Point, and with bit 0 or 1 Point is transformed. Returns 1.
int32_t TransformControllingObjectData(sMatrix *matrix, ControllingObjectData *data);
