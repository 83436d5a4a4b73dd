/*
** The path entity's host services: making a path entity for a library vehicle (with the scale check and
** the base-layer prompt) or for a path record that already exists, opening and closing a path around
** interactive driving, redrawing, highlighting, undo data, writing a path back, and repairing the layers
** and line types a path is bound to. The ostrPathData members themselves are declared with the class
** (OE_Classes.h) and defined in OE_Path.cpp. Also the drawing's vehicle-pool refresh from its paths and
** the place of a path's watched-object warning.
**
** Surprising on purpose:
**   - "Being edited" is the record's Editing byte. The base entity's jig-copy and dragging bytes
**     are HostData.EditedInDrag and Preview; the report walk's dragging byte is BeingDragged, with
**     CurrentDragSection the start of the partial drawing.
**   - An absent user-interface module (-11 from ConfirmScale or PromptForBaseLayerName) means "carry on
**     with what was built"; only a refusal from a present module cancels a creation.
**   - A path record handed to InsertPathIntoDrawing stays the caller's when no entity can be made for it:
**     the discarded entity lets go of the record before it goes.
**   - Services given a record without a host entity, or whose entity does not open, do nothing and
**     answer 1; the layer repair answers -1 then.
*/
#pragma once
#include "inc/Export.h"

#include <cstdint>

class ostrPathData;
struct DrawingSettings;
struct ObjectMapEntry;
struct PathHeader;

// User-interface texts of a path creation.
constexpr int32_t kTextVehicleShortForScale = 106;
constexpr int32_t kTextVehicleLongForScale = 107;
constexpr int32_t kTextVehicleNotSet = 108;

// A new path entity with its record for the vehicle of entry vehicle, in the current drawing's current
// space, on the layer its layering convention names. interactive asks the user (scale check, base
// layer name) and shows a failure. 1 with *path the new record; -1 with *path null when the vehicle
// cannot be set, the base-layer prompt is cancelled or no layer can be made.
OSTR_EXPORT int32_t CreatePathObject(PathHeader **path, ObjectMapEntry *vehicle, int32_t objectNumber,
                                     int32_t verticalClearance, int32_t interactive);

// CreatePathObject without its last step: the new entity is not put into the drawing. *entity (the
// caller's: appended to a drawing, or deleted with its record) holds the new record *path. 1, or -1 with
// both null.
int32_t CreatePathEntity(ostrPathData **entity, PathHeader **path, ObjectMapEntry *vehicle, int32_t objectNumber,
                         int32_t verticalClearance, int32_t interactive);

// Host services (slot names without "_imp").
int32_t _impCreatePathInDrawing(PathHeader **path, ObjectMapEntry *vehicle, int32_t objectNumber,
                                int32_t verticalClearance, int32_t interactive);
int32_t _impInsertPathIntoDrawing(PathHeader *path);
int32_t _impOpenPathForEdit(PathHeader *path);
int32_t _impClosePathAfterEdit(PathHeader *path);
// write 0 changes nothing; otherwise the report layers are made and the path redrawn (both through
// their slots).
int32_t _impWritePathToDrawing(PathHeader *path, int32_t write);
// Marks the entity's graphics changed: in model or paper space also drawn at once; inside another block
// through that block's references in model space.
int32_t _impRedrawPath(PathHeader *path);
int32_t HighlightPath(PathHeader *path, int32_t on);
int32_t _impSavePathUndoData(PathHeader *path);
// Every live path of the settings' entities (null: the current drawing's) through
// RecoverPathLayersAndLinetypes.
int32_t RecoverAllPathsLayersAndLinetypes(DrawingSettings *settings);
// The result of binding the layers anew; -1 when the entity does not open or is no path entity.
int32_t _impRecoverPathLayersAndLinetypes(PathHeader *path);

// Copies into the drawing's vehicle pool the vehicle of every live path of the settings' entity list
// that the pool lacks.
void RefreshVehiclePool(DrawingSettings *settings);
// Copies the path's vehicle into the settings' pool when the pool lacks it.
void AddPathVehicleToPool(DrawingSettings *settings, PathHeader *path);
// Registers where a path puts the warning that a watched object changed (its first unit at the first
// calculated position and, when it stands elsewhere, at the last).
void RegisterPathWatchedChangeWarning();
