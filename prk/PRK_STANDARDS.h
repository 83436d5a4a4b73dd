/*
** Parking layout standards: standards files and a drawing's pool of standards, groups, standards with
** their eight kinds of parts, the built-in default standard, template copies that re-link their parts,
** look-up by GUID (copying into the drawing's pool), source texts, the default standard named in the
** INI file, and the re-linking of stored IDs after reading. The records are in inc/ParkingRecords.h.
**
** Results: 1 success, -1 failure, unless said otherwise; drops and releases accept null.
**
** Surprising on purpose:
**   - Every group, standard and part takes its ID from its file's counter; a copy remembers the ID it
**     was copied from (CopiedFromID), which is how a template copy re-links its parts.
**   - GUID look-ups compare case-sensitively; file paths, and the GUID against the file's Name that
**     marks the built-in US standards, ignore case.
**   - A standard's StatusFlags change when it is copied into a drawing: bits 0 and 1 become bit 1, bit 3
**     becomes bit 4.
**   - The current parking standards file (block offset 29880) may be a drawing's pool; dropping the
**     current file clears it.
*/
#pragma once
#include "inc/ParkingRecords.h"

#include <cstdint>

// ---- Files, groups and standards ----------------------------------------------------------------------

// A new empty file with ID 1, a new GUID and the two default users. Without settings: a file of its
// own named name (else text 10425), added to the open files. With settings: that drawing's pool, named
// name (else text 10430), access level 3, not in the open files. Becomes the current parking standards
// file when no file is open or none is current. Null when memory runs out.
ParkingLayoutStandardFile *NewParkingLayoutStandardFile(DrawingSettings *settings, const char16_t *name);
// A new group named name (else text 10420) under parent (a group of the file; null or the file itself:
// the top), appended to the parent's children and the file's items. Null for a null file.
ParkingLayoutStandardGroup *NewParkingLayoutStandardGroup(ParkingLayoutStandardFile *file,
                                                          ParkingLayoutStandardGroup *parent, const char16_t *name);
// A new standard in file under group (a group of the file; null or the file itself: the top). Without a
// template: the built-in default standard with its parts, editing units from settings (null: the block's
// template settings). With one: a copy whose parts are copies of the template's, re-linked among
// themselves; named "Copy of" the template's name inside the template's own file. Null for a null file
// or when memory runs out.
ParkingLayoutStandard *NewParkingLayoutStandard(ParkingLayoutStandardFile *file, void *group,
                                                DrawingSettings *settings, const ParkingLayoutStandard *templ);

// Part creators (standard, template or null): a new part with the next ID of the standard's file; a
// copy of the template (own texts, CopiedFromID = its ID, attributes matched in the drawing that owns
// the file) or the built-in defaults. The standard's default of its kind when it has none. Null for a
// null standard or when memory runs out.
ParkingLayoutStandardBayType *NewParkingLayoutStandardBayType(ParkingLayoutStandard *standard,
                                                              const ParkingLayoutStandardBayType *templ);
ParkingLayoutStandardServiceType *NewParkingLayoutStandardServiceType(ParkingLayoutStandard *standard,
                                                                      const ParkingLayoutStandardServiceType *templ);
ParkingLayoutStandardVehicleClass *NewParkingLayoutStandardVehicleClass(
    ParkingLayoutStandard *standard, const ParkingLayoutStandardVehicleClass *templ);
ParkingLayoutStandardValidAngle *NewParkingLayoutStandardValidAngle(ParkingLayoutStandard *standard,
                                                                    const ParkingLayoutStandardValidAngle *templ);
ParkingLayoutStandardBaySize *NewParkingLayoutStandardBaySize(ParkingLayoutStandard *standard,
                                                              const ParkingLayoutStandardBaySize *templ);
ParkingLayoutStandardSafetyZone *NewParkingLayoutStandardSafetyZone(ParkingLayoutStandard *standard,
                                                                    const ParkingLayoutStandardSafetyZone *templ);
ParkingLayoutStandardBayMarking *NewParkingLayoutStandardBayMarking(ParkingLayoutStandard *standard,
                                                                    const ParkingLayoutStandardBayMarking *templ);
ParkingLayoutStandardBaySymbol *NewParkingLayoutStandardBaySymbol(ParkingLayoutStandard *standard,
                                                                  const ParkingLayoutStandardBaySymbol *templ);
// A zone of the drawing named text 10429, its ID from the drawing's vehicle pool counter. Null without
// settings or vehicle pool.
ParkingLayoutZone *NewParkingLayoutZone(DrawingSettings *settings);

// Copies between parts of the same kind (attributes matched in settings). Each 1.
//   bay type:    Name and the safety zone, marking and symbol references (not Flags, BayWidth, IDs)
//   safety zone: Name, Flags, the eight values, the attributes
//   bay marking: Name, Flags, the seven distances and angles, the five attributes
//   bay symbol:  Name, Flags, sizes, offsets, text rotation and both attributes (not SymbolID or Text)
int32_t CopyParkingLayoutStandardBayType(DrawingSettings *settings, const ParkingLayoutStandardBayType *source,
                                         ParkingLayoutStandardBayType *target);
int32_t CopyParkingLayoutStandardSafetyZone(DrawingSettings *settings, const ParkingLayoutStandardSafetyZone *source,
                                            ParkingLayoutStandardSafetyZone *target);
int32_t CopyParkingLayoutStandardBayMarking(DrawingSettings *settings, const ParkingLayoutStandardBayMarking *source,
                                            ParkingLayoutStandardBayMarking *target);
int32_t CopyParkingLayoutStandardBaySymbol(DrawingSettings *settings, const ParkingLayoutStandardBaySymbol *source,
                                           ParkingLayoutStandardBaySymbol *target);
// Kind, line-type scale, weight and colour copied; line type and weight entry matched in settings (the
// line type added when missing); LayerNumber copied only under host kind 5, else 0. 1.
int32_t CopyParkingStandardAttribs(DrawingSettings *settings, EntityAttribDetails *target,
                                   const EntityAttribDetails *source);

// ---- Freeing -----------------------------------------------------------------------------------------

// Frees the standard with its texts and parts, unlinks it from its file (the file's current standard
// moves to its first standard), clears the references rows of the owning drawing hold to it, nulls
// *standard. 1.
int32_t DropParkingLayoutStandard(ParkingLayoutStandard **standard);
// Deletes the file's lock file (a file from disk with access above 1), frees its data and the record,
// unlinks it from the open files, clears the current-file pointer when it is the current one, nulls
// *file. 1.
int32_t DropParkingLayoutStandardFile(ParkingLayoutStandardFile **file);
int32_t DropParkingLayoutStandardGroup(ParkingLayoutStandardGroup **group);
// Part drops: texts freed, unlinked, freed; the caller's pointer and the standard's defaults are left
// as they are (the caller keeps them valid). 1.
int32_t DropParkingLayoutStandardBayType(ParkingLayoutStandardBayType **part);
int32_t DropParkingLayoutStandardSafetyZone(ParkingLayoutStandardSafetyZone **part);
int32_t DropParkingLayoutStandardBayMarking(ParkingLayoutStandardBayMarking **part);
int32_t DropParkingLayoutStandardServiceType(ParkingLayoutStandardServiceType **part);
int32_t DropParkingLayoutStandardVehicleClass(ParkingLayoutStandardVehicleClass **part);
int32_t DropParkingLayoutStandardValidAngle(ParkingLayoutStandardValidAngle **part);
int32_t DropParkingLayoutStandardBaySize(ParkingLayoutStandardBaySize **part);
int32_t DropParkingLayoutStandardBaySymbol(ParkingLayoutStandardBaySymbol **part);
// Every part of the eight lists freed, the seven default references cleared; the record stays. 1.
int32_t ReleaseParkingLayoutStandardData(ParkingLayoutStandard *standard);
// The file's texts (FilePath too), users and items freed; the record stays. 1.
int32_t ReleaseParkingLayoutStandardFileData(ParkingLayoutStandardFile *file);

// ---- Look-ups and sources -------------------------------------------------------------------------------

// The drawing's copy of the standard with that GUID: from its pool, else a copy made into the pool from
// the first open file holding it (with autoload, the parking autoload libraries are opened when none
// does). Null for null settings or when none is found.
ParkingLayoutStandard *FindParkingStandardFromGUID(DrawingSettings *settings, const char16_t *guid,
                                                   int32_t autoload);
// The first standard with that GUID (case-sensitive) in the open parking standards files; null if none.
ParkingLayoutStandard *FindParkingStandardInOpenFiles(const char16_t *guid);
// The first standard of file (null: of every open file in turn) whose Name equals name and whose full
// source (separator "|") equals source, case-sensitively; an empty or null text matches any. Null if
// none.
ParkingLayoutStandard *FindParkingStandardFromSource(ParkingLayoutStandardFile *file, const char16_t *source,
                                                     const char16_t *name);
// *out := the file's Name and the names of the standard's groups from the top down, joined by
// separator; "US Parking Standards" for a standard whose GUID is its file's Name. 1; -1 with an empty
// text for a null standard, -1 for a null out.
int32_t GetParkingStandardFullSource(const ParkingLayoutStandard *standard, sChar **out, const char16_t *separator);
// *out := "US Parking Standards" as above, else the direct parent group's name, else the file's Name.
int32_t GetParkingStandardSourceDocument(const ParkingLayoutStandard *standard, sChar **out);
// Puts name and the separator in front of *text (nothing for an empty name; no separator in front of an
// empty text). 1.
int32_t PrependParkingStandardSource(sChar **text, const sChar *name, const char16_t *separator);
// The standard named by the INI keys "DefaultParkingLayoutStandardFile" / "DefaultParkingLayoutStandardID"
// (section "Parking"): its file is found among the open files or read, and becomes current. When the
// file cannot be had or holds no standard of that ID both keys are cleared (also in the user INI file)
// and null returned; null without a configured file.
ParkingLayoutStandard *GetDefaultParkingLayoutStandard();

// ---- Linking and validation ----------------------------------------------------------------------------

// Rebuilds the tree links of the file and its items from ParentID / ID. 1; -1 for null.
int32_t ValidateParkingStandardFile(ParkingLayoutStandardFile *file);
// Re-links the defaults, the bay types' and bay sizes' references from their IDs (defaults when not
// found), then the rows of the owning drawing that name the standard; returns the recount's result.
int32_t ValidateParkingStandard(ParkingLayoutStandard *standard);
// The row's standard from the drawing's pool by ParkingStandardID (-1 and nothing changed when none),
// then every bay type, side part and zone by ID (the standard's defaults, or no zone, when not found);
// returns the recount's result.
int32_t ValidateParkingRowPointers(ParkingRowDetails *row, int32_t quiet);
// Turns the standard's references into IDs and recounts every use (rows of the owning drawing counted
// once each). 1; -1 for null.
int32_t ResetParkingStandardPointerIDs(ParkingLayoutStandard *standard);
// Records the row's standard and part IDs and raises their use counts. 1.
int32_t SetParkingRowStandardIDs(ParkingRowDetails *row);
// After the standard changed: recount, then every drawing-resident, not erased row of the owning drawing
// that uses it (and does not refuse updates) is opened, laid out again and saved. 1.
int32_t UpdateStandardsParkingRows(ParkingLayoutStandard *standard);
