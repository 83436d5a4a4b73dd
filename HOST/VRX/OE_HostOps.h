/*
** Common host operations of the object enabler: the host database that belongs to a drawing's settings
** or an engine object, appending an entity to the drawing, recognising host objects by class, and
** bringing an entity to the top of the draw order.
*/
#pragma once
#include "platform/vendrak/VdDbDatabase.h"

#include <cstdint>

struct DrawingSettings;

// The settings' current database (the drawing current when they were made), their owning database
// (the drawing whose settings object holds them), and the current database of an engine object's
// settings. Each falls back on the host's working database when the settings, the record or the field
// is missing.
VdDbDatabase *GetCurrentCADDwgDatabaseFromDrawingSettings(const DrawingSettings *settings);
VdDbDatabase *GetOwningCADDwgDatabaseFromDrawingSettings(const DrawingSettings *settings);
VdDbDatabase *GetCurrentCADDwgDatabaseFromPath(const void *record);

// Appends entity to the current space of the working database; the entity stays open for write. False
// when there is no working database or the space does not open or refuses the entity.
bool InsertObjectIntoDrawing(VdDbEntity *entity, VdDbObjectId *id);
// With the option ForceEntitiesToTopOnUpdate on, moves the object to the top of its space's existing
// sort-entities table (none is made). Returns 1.
int32_t MoveToTopOfDrawOrder(const VdDbObjectId &id);

// 1 when cls or one of its ancestors (at most 16 classes examined) has the DXF name or the class name
// (without case; an empty name is not compared); -1 otherwise, also for null or two empty names.
int32_t IsEntityVendrakNamedDXFEntity(const VdRxClass *cls, const char16_t *dxfName, const char16_t *className);
// The class test for the object of id; -1 when it does not open or is erased.
int32_t IsObjectIdVendrakNamedDXFEntity(const VdDbObjectId &id, const char16_t *dxfName, const char16_t *className);
