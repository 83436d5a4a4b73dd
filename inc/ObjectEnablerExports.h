/*
** The object enabler's exports that the host modules bind to by name, as a delay-loaded import would:
** the export names and their function types. The engine module defines them (HOST/VRX/OE_Exports.cpp);
** the host modules resolve them from the loaded engine module at each use (HOST/COMMON/HostEngineExports),
** never by linking it.
**
** They reach what only the object enabler's classes know: the engine record a program entity carries,
** the kind's hard object references, and the settings record of a drawing-settings object.
*/
#pragma once
#include <cstdint>

class VdDbObject;
struct VdDbObjectId;
struct DrawingSettings;
struct MelbrinCadEntity;
struct ObjectMapEntry;
struct PathHeader;

// The engine record of a program entity (ostrMelbrinGeneralEntity or a kind of it); null for any other
// object or an entity without a record.
inline constexpr const char *kExportEntityEngineRecord = "ostrEntityEngineRecord";
typedef MelbrinCadEntity *(*EntityEngineRecordFn)(const VdDbObject *object);

// The required object at a 1-based position of a program entity's list (its layers, line types and the
// drawing's settings object; a listed null id gives the entity's layer) into *id: 1; -1 past the end, for
// position 0 and for any other object.
inline constexpr const char *kExportEntityRequiredObject = "ostrEntityRequiredObject";
typedef int32_t (*EntityRequiredObjectFn)(const VdDbObject *object, int32_t position, VdDbObjectId *id);

// Sets the hard object references of a program entity (its kind's SetHardObjectPointers). 1; -1 for any
// other object.
inline constexpr const char *kExportEntitySetHardObjectPointers = "ostrEntitySetHardObjectPointers";
typedef int32_t (*EntitySetHardObjectPointersFn)(VdDbObject *object);

// The DrawingSettings of a drawing-settings object (ostrSettingsData) into *settings (null when it holds
// none). 1; -1 for any other object or without settings.
inline constexpr const char *kExportSettingsObjectSettings = "ostrSettingsObjectSettings";
typedef int32_t (*SettingsObjectSettingsFn)(const VdDbObject *object, DrawingSettings **settings);

// Gives a drag copy (target, a clone of source) a fresh copy of source's record (the kind's
// mlbJigCloneData). 1; -1 when either is not a program entity.
inline constexpr const char *kExportEntityJigCloneData = "ostrEntityJigCloneData";
typedef int32_t (*EntityJigCloneDataFn)(const VdDbObject *source, VdDbObject *target);

// A copy of a path entity (ostrPathData::clone with realCopy, copyMode, requiredObjects): copyMode 0 copies
// only the path's start (its first point and model), 1 every section too. Null for any other object. The
// caller owns the copy (not in any drawing).
inline constexpr const char *kExportPathEntityClone = "ostrPathEntityClone";
typedef VdDbObject *(*PathEntityCloneFn)(const VdDbObject *object, int32_t realCopy, int32_t copyMode,
                                         int32_t requiredObjects);

// A new path entity for a library vehicle, made as the path creation service makes one (objectNumber,
// verticalClearance, interactive as there) but not put into any drawing: the caller appends it, or deletes
// it (its record goes with it). *path receives its record. Null (and *path null) when it cannot be made.
inline constexpr const char *kExportPathEntityCreate = "ostrPathEntityCreate";
typedef VdDbObject *(*PathEntityCreateFn)(ObjectMapEntry *vehicle, int32_t objectNumber, int32_t verticalClearance,
                                          int32_t interactive, PathHeader **path);

// A new parking-row entity (ostrParkingData) holding row, not in any drawing: the caller appends it, or
// lets go of the row (null record) and deletes it. Null for a null row or a record of another kind.
inline constexpr const char *kExportParkingEntityCreate = "ostrParkingEntityCreate";
typedef VdDbObject *(*ParkingEntityCreateFn)(MelbrinCadEntity *row);
// Lets a program entity that could not be placed let go of its record before it is deleted: 1; -1 for
// any other object.
inline constexpr const char *kExportEntityReleaseRecord = "ostrEntityReleaseRecord";
typedef int32_t (*EntityReleaseRecordFn)(VdDbObject *object);
