/*
** The object enabler's entity services: saving an engine record into the drawing as its host entity,
** opening that entity for an undoable change, the erased test, insert-or-undo, making sure of the
** layers a record's style needs, and the layer creation they and the base entity share.
**
** Every service first checks its record (VoidIsValidMelbrinCadEntity); anything else is left alone.
** Surprising on purpose: every service answers 1 whatever happened inside (their callers never test
** it); only the erased test answers with a state.
*/
#pragma once
#include "platform/vendrak/VdDbDatabase.h"

#include <cstdint>
#include <string>

struct MelbrinCadEntity;
struct ReportingStyle;
struct StyleAttrib;

int32_t _impSaveMelbrinCadEntityToDrawing(void *record);
int32_t _impOpenMelbrinCadEntityForEdit(void *record);
// 1 erased or missing, 0 present. With countBusyAsPresent set, an open refused with the host statuses
// 82, 83 or 86 counts as present.
int32_t _impIsMelbrinCadEntityErased(void *record, int32_t countBusyAsPresent);
int32_t _impInsertMelbrinCadEntityIntoDwgOrSaveUndoData(void *record);
int32_t _impValidateMelbrinCadEntityLayers(void *record);

// Adds a layer of name to database, its properties from the style's named-layer attribute (negative
// id) whose name equals the attribute's name (with case); off when keepOn is 0 and that attribute is
// not drawn. style null: the record's own. *layerId is set only when the layer was added. Returns 1.
int32_t CreateEntityLayer(VdDbDatabase *database, MelbrinCadEntity *record, int32_t keepOn, ReportingStyle *style,
                          StyleAttrib *attribute, const char16_t *layerName, VdDbObjectId *layerId);

// The record's reporting style in its drawing settings: walking the style list in order, the first
// whose id is the record's style id or whose kind is the record's struct id. Without settings or a
// style id: the record's own style pointer.
ReportingStyle *FindEntityReportingStyle(const MelbrinCadEntity *record);
// The layer name the kind of the record gives for attribute (null: the base layer); empty when the kind
// has no layer naming or it fails.
std::u16string EntityKindLayerName(MelbrinCadEntity *record, StyleAttrib *attribute);
// Whether the attribute is drawn and its id asks for a layer of its own.
bool StyleAttribNeedsLayer(const StyleAttrib *attribute);

// The record of name in the symbol table (layers or line types) of database; when missing, a record
// with only that name is added to the table. The null id when neither works.
template <typename Table, typename Record>
VdDbObjectId FindOrAddNamedTableRecord(const VdDbObjectId &tableId, const char16_t *name) {
  VdDbObjectId id;
  if (vdbFindRecord(tableId, name, &id) == Vd_eOk) return id;
  Table *table = nullptr;
  if (vdbOpenObject(table, tableId, VdOpenMode::kForWrite) != Vd_eOk) return {};
  auto *made = new Record();
  if (made->setName(name) == Vd_eOk && table->add(id, made) == Vd_eOk) {
    made->close();
  } else {
    delete made;
    id = VdDbObjectId();
  }
  table->close();
  return id;
}
