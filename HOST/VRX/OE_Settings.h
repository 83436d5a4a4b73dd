/*
** The drawing-settings object of the object enabler: finding or creating a drawing's one
** DrawingSettings with its ostrSettingsData (OE_Classes.h) in the named-object dictionary under
** "MLB_PELORIN_DATA" / "DrawingSettings", and the two host services CurrentDrawingSettingsPtr and
** WriteDrawingSettingsToDrawing. The class's members are defined in OE_Settings.cpp as well.
**
** Surprising on purpose:
**   - A settings entry that is not a settings object (a proxy written by another release) is never
**     touched: the drawing works with settings tied to no object, marked unreadable.
**   - The angle base is kept in whole thousandths of a degree, truncated, but a value within 1e-6 of a
**     whole number is that number first (30 degrees is 30000, not the 29999 of plain truncation).
*/
#pragma once
#include "platform/vendrak/VdDbDatabase.h"

#include <cstdint>

struct DrawingSettings;

// The dictionary names in the drawing and the DXF subclass marker of the settings object.
extern const char16_t kSettingsDictionaryName[];  // "MLB_PELORIN_DATA"
extern const char16_t kSettingsEntryName[];       // "DrawingSettings"
extern const char16_t kSettingsSubclassMarker[];  // "ostrOstraneSettings"

// The DrawingSettings of a database (null: the host's working database), made with their settings
// object when the drawing has none (message 101 tells the user when the dictionary is new). *objectId
// (optional) becomes the settings object's id, null when the settings are tied to no object. Null
// without a database.
DrawingSettings *GetDrawingSettingsFromDatabase(VdDbDatabase *database, VdDbObjectId *objectId);
// The id of the database's settings object when the drawing holds one, found without creating
// anything (as filing needs: objects are being read or written). 1 found; -1 (id null) otherwise.
int32_t FindDrawingSettingsObjectId(VdDbDatabase *database, VdDbObjectId *objectId);

// Slot CurrentDrawingSettingsPtr: the settings of the host's working database; null without one.
DrawingSettings *_impCurrentDrawingSettingsPtr();
// Slot WriteDrawingSettingsToDrawing: when settings are those of their current database, their object
// is marked modified (so that the host saves it) and their changed flag cleared; otherwise nothing.
// Returns 1.
int32_t _impWriteDrawingSettingsToDrawing(DrawingSettings *settings);
