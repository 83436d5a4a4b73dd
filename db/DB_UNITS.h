/*
** Units (struct id 103): the rigid bodies of a library vehicle. Defaults, matching, clone and
** write-back; the unit's reference datum and the re-anchoring of its children on another datum; the
** default driver position; the repairs that run after an old library is read; and the two shape
** operations that rest on the unit's datum and driver position (ReplaceShapes and the default place of
** a wing mirror).
**
** Lengths are micrometres, angles thousandths of a degree, times milliseconds. Datum ids: -1 the front
** axle group (Position -1), -4 the rear axle group (Position -2), -2 the front coupling (Position -2),
** -5 the rear coupling (Position -3). Data versions of read streams compare by absolute value.
*/
#pragma once
#include "db/DB_RECORDS.h"
#include "db/DB_ROWS.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

struct ReadStreamDetails;
struct SpineVehicle;

extern const LibraryRowKind kUnitRowKind;

Unit *CreateUnit(LibraryFileDetails *library);
Unit *FindUnitStruct(LibraryFileDetails *library, int32_t id);
// A new unit: Name "(Unnamed)", Description, Source and Notes empty texts, category, classification and
// Status -1, Flags 1, TypeID and DatumID -1 and FrontAxle 1 for a tractor, -2, -2 and 0 for a trailer,
// RearAxle 1, lock-to-lock times 4000, 4000 and 8000, and the other defaults of the unit table. Stamped
// as new with one use, appended. Null without a library.
Unit *GetDefaultUnit(LibraryFileDetails *library, int32_t tractor);
// Id of the first live row equal to unit (texts, Status, every field from Flags to
// DefaultTemplateTransitionValue, BlockName, CG, every attribute of unit found in the row's list, and the
// taxonomy with unit's ids read in library), or 0.
int32_t FindMatchingUnitID(LibraryFileDetails *library, const Unit *unit);
// Writes an edited unit back (head, every own field, the attribute list replaced by copies of the
// edited unit's, CG) and returns the row that holds it (DB_ROWS.h).
Unit *GetUpdatedUnit(LibraryFileDetails *library, const Unit *edited, int32_t *id);
// Copies a unit into destination (DB_ROWS.h) with its own texts and copies of its attributes.
int32_t CloneUnit(const Unit *source, LibraryFileDetails *destination, Unit **out, int32_t match, int32_t rename);
// True when the units of entries e (of a) and f (of b) are the same: texts, Status, bit 0 of Flags,
// every field from DistanceX on, BlockName, CG, every attribute of f's unit found in e's, taxonomy; then
// their axle groups, couplings and shape groups pairwise in object order, each walk ending together.
bool UnitsMatch(LibraryFileDetails *a, ObjectMapEntry *e, LibraryFileDetails *b, ObjectMapEntry *f);

// The node id of the unit's datum child for datum id datum: the last (in object order) axle group or
// coupling of the datum's Position; 0 without a unit entry, for another datum id or without such child.
int32_t GetReferenceDatumOMID(LibraryFileDetails *library, ObjectMapEntry *unit, int32_t datum);
// The unit's reference datum (its DatumID) measured from its spine datum at scale, shifted by
// spinePoint (null: none), into *offset (zero when the datum cannot be measured). Returns 1.
int32_t ReferenceDatumOffsetFromSpineDatum(LibraryFileDetails *library, ObjectMapEntry *unit, sPoint *offset,
                                           double scale, const sPoint *spinePoint);
// Re-anchors the unit's shape groups and its front and rear axle groups and couplings on the datum
// child of datum without moving them (FromOMID the datum's node, DistanceX the offset from it, truncated
// toward zero), then sets DatumID. 1, or -41 when a position cannot be found: the children whose
// position was found are still re-anchored. A unit that has no child for the new datum keeps
// everything (-41).
int32_t ChangeReferenceDatumID(LibraryFileDetails *library, ObjectMapEntry *unit, int32_t datum);
// Fills the components of *point for which the unit's own pilot position is 0, in micrometres: x
// 1 500 000 less the unit's datum offset from the spine datum and the first spine unit's front
// overhang (both divided by the vehicle's factor), y 600 000, z the driver's eye height of the unit's
// category. The other components are left. Returns 1; -1 without a unit entry, unit row or point.
int32_t CalculateDefaultDriverPosition(ObjectMapEntry *unit, SpineVehicle *vehicle, sPoint *point);
// The driver's eye height (micrometres) of a unit category; 1 200 000 for any category not listed.
int32_t DriverEyeHeight(int32_t categoryID);

// The default place of a wing mirror (mirror holds its dimensions, defaults applied) whose shape entry
// is entry, on vehicle: *point receives it. When vehicle names no pilot unit, the reference offset of
// the pilot unit is (0, 0, 0) and a default x rests on the vehicle's own pilot offset. Returns 1, or -1
// when an argument is missing.
int32_t CalculateWingMirrorDefaultPlace(const Shape *mirror, ObjectMapEntry *entry, SpineVehicle *vehicle,
                                        sPoint *point);
// Replaces the unit's shape groups of type groupType (and their shapes) by one new default group with
// one default shape, anchored where the old groups were (else on the unit's reference datum). The old
// entries go as DeleteObjectTreeObject deletes (rows still used elsewhere stay). *groupOut and
// *shapeOut (optional) receive the new entries. 1; -1 without the vehicle or unit row, or when the new
// entries cannot be made (a library that may not be edited).
int32_t ReplaceShapes(ObjectMapEntry *vehicle, ObjectMapEntry *unit, ObjectMapEntry **groupOut,
                      ObjectMapEntry **shapeOut, int32_t groupType);

// Repairs after reading a library (each walks the library's vehicles, their units and children).
// ValidateDatums: a unit's datum coupling entry marked as a lifted axle (65534) is put back in normal
// use (65535). Returns 1.
int32_t ValidateDatums(LibraryFileDetails *library);
// Drawbar pivots of data versions below 701: the rear axle group, the first shape group and the rear
// coupling of a unit with a front drawbar group (type -25) move by its PivotOffset (below 601) or
// twice it (601 to 700). Returns 1.
int32_t ValidateDrawbars(ReadStreamDetails *stream, LibraryFileDetails *library);
// Linkages of older data versions: a default angle linkage where only a speed linkage exists (below
// 701), the secondary steering bits of linked axle groups (below 87500, cloning a shared axle-group
// row first) and length proportions made relative to the effective steered axle (below 87500; the
// stream's status becomes -1 when the unit has no spine unit). Returns 1.
int32_t ValidateLinkages(LibraryFileDetails *library, ReadStreamDetails *stream);
// Pilot positions of data below version 601: every tractor unit's pilot DistanceX is made relative to
// its primary steering datum (via a one-unit spine vehicle); Direction becomes -2 and FromFeatureID
// -102. The status of the last spine-unit build (1 without tractor units).
int32_t ValidatePilotLocations(LibraryFileDetails *library);
// The wheel type (category) of every axle group from its vehicle's type: aircraft (-5) -5 "Aircraft
// wheels"; passenger car (-4), car and trailer (-7) and small van (-8) -4 "Car wheels"; any other -2
// "Generic tired wheels". Run for libraries below DBFileVersion 80400. Returns 1.
int32_t SetAxleGroupWheelTypes(LibraryFileDetails *library);

// Frees a unit's texts and attributes (a RecordDropFunction for the release of the library's table).
void DropUnitData(void *unit);
