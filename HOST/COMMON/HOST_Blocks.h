/*
** The host modules' services on the drawing as a whole: removing every object of the system (purge),
** making sure that a named block definition is in the drawing by loading it from the system's block
** files, the drawing's block names, whether the drawing is attached to another as an external
** reference, its extents, and refreshing the objects that use a changed reporting style.
**
** Surprising on purpose:
** - Block names become file names, and they come from drawings, libraries and standards files: a name
**   that is empty or holds "/", "\", ":" or ".." opens nothing (as a block found nowhere).
** - Block files are drawing files, the stand-in's binary form or DXF, told by content; a stored-form
**   file (".3db" by default) is the same bytes scrambled by BlockScrambleCopy, which is its own inverse.
**   It is turned back into a temporary "OST....dwg" file that is deleted whether or not the insertion
**   succeeds.
** - Purge walks a copy of each space's entity ids: the pieces of exploded entities are appended to the
**   same block record while it walks.
*/
#pragma once
#include "platform/vendrak/VdDbDatabase.h"

#include <cstdint>
#include <string>
#include <vector>

struct CADObjectIdentifier;
struct DrawingSettings;
struct LinkedList;
struct ReportingStyle;
struct sChar;
struct sPoint;

// The byte of the block's header set after a complete purge. The library folders of the block files are
// the block's ProductLibraryFolder (library folder 1) and SharedLibraryFolder (library folder 2).
constexpr uint32_t kPurgedByteOffset = 3388;

// The text of an engine text record (it follows the record's header); empty for null.
const char16_t *HostsCharText(const sChar *text);

// The current database of drawing settings (the drawing current when they were made), else the host's
// working database; null without either.
VdDbDatabase *SettingsCurrentDatabase(const DrawingSettings *settings);

// ---- host services ----
// Slot 4488. Asks AskToPurgeDrawing (explode or not); any answer but 1 is returned as it is. Then every
// program entity of model and paper space is exploded (when asked; never a proxy under run mode 2, nor
// a junction or stand proxy) and erased, the settings objects and the "MLB_PELORIN_DATA" dictionary
// erased and the five application names removed. 1 (texts 636 and 1064, box 41745, purged byte set),
// or -1 when an object could not be opened (its kind's text, then 429; dictionaries and names kept).
int32_t _impOstranePurge();
// Slot 3824: one ExtractedData (602) per block of the settings' current database, with its name,
// appended to list. 1.
int32_t _impGetBlockNamesFromDrawing(DrawingSettings *settings, LinkedList *list);
// Slot 3648: the settings' external-reference byte cleared, then set with the block name copied when
// their own database differs from the current one and the current one has an external or overlay
// reference to it (or to no loaded database). 1.
int32_t _impIsXRefDrawing(DrawingSettings *settings);
// Slot 4480: the current database's EXTMIN and EXTMAX. 1, or -1 without a database.
int32_t _impGetDrawingExtents(DrawingSettings *settings, sPoint *lower, sPoint *upper);
// Slot 4232: every engine object of the drawing of the style's kind and id whose host entity is in the
// drawing is opened for edit, has its layers checked and is written back; graphics flushed. 1.
int32_t _impUpdateObjectsUsingStyleInDrawing(DrawingSettings *settings, ReportingStyle *style);

// ---- block definitions ----
// Whether *identifier gives a block definition afterwards (1) or not (0): the identifier is kept when
// it already does; otherwise the block is looked up in database or loaded from the block files (see
// InsertFileBlock), by name + suffix, then name, then alternative name, then the alternative name's
// part before its last "(" (blanks trimmed). *found (optional) is set by each success.
int32_t ValidateBlockCADID(VdDbDatabase *database, const char16_t *firstFolder, const char16_t *subFolder,
                           const char16_t *suffix, const char16_t *blockName, const char16_t *alternativeName,
                           const char16_t *storedExtension, CADObjectIdentifier *identifier, int32_t *found);
// The folders block files are looked for in, in order (see BlockFileFolders) until one inserts it.
bool InsertFileBlock(VdDbDatabase *database, const char16_t *firstFolder, const char16_t *subFolder, bool storedForm,
                     const char16_t *blockName, const char16_t *storedExtension, VdDbObjectId *id);
// The first folder and library folder 1 with the sub-folder (when a first folder is given), then
// library folder 1, with the sub-folder, library folder 2, with the sub-folder, and each open library
// file's folder, with the sub-folder; a "with the sub-folder" entry only for a sub-folder given.
std::vector<std::u16string> BlockFileFolders(const char16_t *firstFolder, const char16_t *subFolder);
// The block from folder/name.ext (ext the stored-form extension for the stored form, else ".dwg"), which
// must exist. 1 when inserted (*id the block), else 0 (*id null).
int32_t InsertFileBlockFromDir(VdDbDatabase *database, bool storedForm, const char16_t *folder,
                               const char16_t *blockName, const char16_t *storedExtension, VdDbObjectId *id);
// The drawing file read aside and inserted as the block blockName of database (null: the working
// one). 1 (*id the block) or -1.
int32_t AddBlockToDrawing(VdDbDatabase *database, VdDbObjectId *id, const char16_t *blockName,
                          const char16_t *filePath);
// The name to give a new anonymous block of the table ("*U"; the table numbers it). 1.
int32_t GetTempBlockName(const VdDbBlockTable *table, std::u16string *name);
// The stored form of block files turned into a drawing file or back: every byte at position i of its
// 4096-byte chunk XORed with (0x5A + 31 i) mod 256. 1, or -1 when the source cannot be read or the
// target cannot be made or written.
int32_t BlockScrambleCopy(const char16_t *targetPath, const char16_t *sourcePath);
