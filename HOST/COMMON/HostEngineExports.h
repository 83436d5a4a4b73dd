/*
** The host modules' binding to the object enabler's exports (inc/ObjectEnablerExports.h). Each call looks
** the export up by name in the loaded engine module, as a delay-loaded import resolves on use; nothing
** is kept between calls, so an engine module loaded again is found afresh. Without the engine module or
** the export each answers as an absent service: null, or -11.
*/
#pragma once
#include <cstdint>

class VdDbObject;
struct VdDbObjectId;
struct DrawingSettings;
struct MelbrinCadEntity;
struct ObjectMapEntry;
struct PathHeader;

// The engine record of a program entity into *record (null for an entity without one and for any other
// object): 1, or -11 with *record null when the engine module does not answer.
int32_t EngineRecordOfEntity(const VdDbObject *object, MelbrinCadEntity **record);
// The required object at a 1-based position of a program entity's list into *id: 1; -1 past the end and
// for any other object; -11 absent.
int32_t EntityRequiredObject(const VdDbObject *object, int32_t position, VdDbObjectId *id);
// The kind's hard object references set on a program entity: 1, -1 for any other object, -11 absent.
int32_t SetEntityHardObjectPointers(VdDbObject *object);
// The settings record of a drawing-settings object (null when it holds none): 1, -1 for any other
// object, -11 absent.
int32_t SettingsOfSettingsObject(const VdDbObject *object, DrawingSettings **settings);

// A drag copy's record refreshed from source's (both program entities): 1, -1 for any other object, -11
// absent.
int32_t JigCloneEntityData(const VdDbObject *source, VdDbObject *target);

// A copy of a path entity (ostrPathData::clone (realCopy, copyMode, requiredObjects)), owned by the caller;
// null for any other object or when the engine module does not answer.
VdDbObject *ClonePathEntity(const VdDbObject *object, int32_t realCopy, int32_t copyMode, int32_t requiredObjects);

// A new path entity for vehicle, not in any drawing (the path creation's entity with objectNumber,
// verticalClearance and interactive), owned by the caller, with its record in *path; null (and *path null)
// when it cannot be made or the engine module does not answer.
VdDbObject *CreatePathEntityOutsideDrawing(ObjectMapEntry *vehicle, int32_t objectNumber, int32_t verticalClearance,
                                           int32_t interactive, PathHeader **path);

// A new parking-row entity holding row (ostrParkingData), not in any drawing; null for a null row, another
// kind of record, or when the engine module does not answer.
VdDbObject *CreateParkingEntityOutsideDrawing(MelbrinCadEntity *row);
// A program entity that could not be placed lets go of its record (which stays its owner's): 1, -1 for any
// other object, -11 absent.
int32_t ReleaseEntityRecord(VdDbObject *object);

// Where exports are looked up: by default the loaded engine module; a test may hand in its own lookup
// (null restores the default).
typedef void *(*EngineExportLookup)(const char *name);
void SetEngineExportLookup(EngineExportLookup lookup);
