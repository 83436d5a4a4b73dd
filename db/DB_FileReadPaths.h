/*
** The stored form of a vehicle path (PathHeader): the record as a whole with its legacy header, its
** ObjectType-tagged items and trailer; the path models, sections and points; the spine vehicle block;
** the path graphics, main-report, sub-report and old-report sub-records; the clearance items 220 to 223
** and the legacy audit item 340. The same model, graphics and main-report sub-records are the drawing
** settings' defaults. The records themselves belong to the path engine (drv/) and the core layer
** (clay/CLAY_REPORTS.h); this file owns only their stored form and PathReadLock.
**
** Units as the stream layer has them: distances (doubles, drawing units) are scaled by the stream's
** distance factor; lengths, angles, percentages, factors and speeds are unit-scaled longs (internal
** units); "UnitNo", "FaceNo" and "Side" are shorts. Versions compare by absolute value.
**
** Surprising on purpose:
** - Positions of every unit after the first and the two location points of every point but the first
**   are not stored: the reader rebuilds them from the angles.
** - Reading is serialised by PathReadLock, a process-wide re-entrant lock; the legacy path-unit values
**   of data older than 305 live under it from the graphics block until the models of the same record.
** - Sub-reports of kinds 512 and 517 are never written: every reader of the format refuses them.
** - In JSON the sub-reports of a main report are elements of arrays named by their kind, written in the
**   reader's kind order, so that a JSON round trip keeps the text.
** - Sound behaviour beyond the stored format, each a bounded read of outside data: "NumberOfSpines"
**   outside 1..1023, "NumberOfGuidedAxles" above 4, "TotalLinkages" above 32, "TotalAxlesFront" or
**   "TotalAxlesRear" above 20, "TotalSubaxles" outside 0..21, "ValidContours" outside 0..6 and a
**   negative stretch count fail with -1 before anything is written past a record.
*/
#pragma once
#include "db/DB_FileReadCommon.h"
#include "platform/win/WinLock.h"

#include <cstdint>

struct DrawingSettings;
struct MainReport;
struct PathClearanceUnitBody;
struct PathGraphicDetails;
struct PathHeader;
struct PathModel;
struct PathPoint;
struct PathSection;
struct ReportDetails;
struct SubReport_Header;
struct Unit;

// The four check longs that end a path record (read from data version 420 on).
constexpr int32_t kPathCheckLongs[4] = {12345, 67890, 98765, 43210};

// The lock every path reader holds while it reads (re-entrant). Made by InitialisePathReadLock at the
// start of the database module and deleted by DeletePathReadLock at its end; while it does not exist,
// taking it does nothing.
extern CRITICAL_SECTION PathReadLock;
void InitialisePathReadLock();
void DeletePathReadLock();

// ---- The record -----------------------------------------------------------------------------------------

// Writes the whole path (the key is not used; callers pass "Path"). A path without a spine vehicle or
// library has no readable form: -1 and nothing written. DB slot 8856. Returns the stream status.
int32_t WritePathDetailsToStream(WriteStreamDetails *stream, const char16_t *key, PathHeader *path);
// Reads a path record into an existing path, whose previous contents are replaced (a version the check
// refuses leaves the path untouched). key names the skipped legacy values. DB slot 8848. Returns the
// stream status.
int32_t ReadPathDetailsFromStream(ReadStreamDetails *stream, const char16_t *key, PathHeader *path);

// What the path reader keeps between its tagged items.
struct PathReadCursor {
  PathModel *Model = nullptr;
  PathSection *Section = nullptr;
  PathPoint *Point = nullptr;
  PathClearanceUnitBody *UnitBody = nullptr;
  Unit *LibraryUnit = nullptr;  // the current unit of the library rows
  int32_t Recalculate = 0;      // set when a model of data older than 305 was read
};
// Reads the fields of one item whose "ObjectType" has been read (the table of the record), moving the
// cursor. An unknown type gives -1. Returns the stream status.
int32_t ReadPathItemFromStream(ReadStreamDetails *stream, const char16_t *key, PathHeader *path, int32_t objectType,
                               PathReadCursor *cursor);

// The legacy audit item 340 (its "ObjectType" read): a new AuditException of ownerStructID, owned by
// owner, appended to the object's list; data older than 89501 with a justification, its author and date
// get bit 0x1 in Flags. Returns the stream status.
int32_t ReadAuditExceptionFromStream(ReadStreamDetails *stream, HostInterfaceData *host, void *owner,
                                     uint16_t ownerStructID);

// ---- Spine vehicle block ------------------------------------------------------------------------------

// The block from "NumberOfSpines" on, every field present.
int32_t WriteSpineVehicleToStream(WriteStreamDetails *stream, const char16_t *key, PathHeader *path);
// Reads the block into the path's spine vehicle (made, or remade when its block lacks room for the
// units); the vehicle's library becomes the path's. Returns the stream status.
int32_t ReadSpineVehicleFromStream(ReadStreamDetails *stream, const char16_t *key, PathHeader *path);

// ---- Models and points ----------------------------------------------------------------------------------

// The model inside a group under key. With a path whose model has its calculated modes, "Flag" 1 and the
// calculated part follow; otherwise "Flag" 0.
int32_t WriteModelDetailsToStream(WriteStreamDetails *stream, const char16_t *key, PathHeader *path,
                                  PathModel *model);
// Reads it back under PathReadLock. The path (may be null) gives the unit count, receives
// OldSpeedUnitsFlag and owns new calculated modes; *recalculate (optional) becomes 1 for data older
// than 305. "Flag" 0 with a path gives -1.
int32_t ReadModelDetailsFromStream(ReadStreamDetails *stream, const char16_t *key, PathHeader *path,
                                   PathModel *model, int32_t *recalculate);
// "ObjectType" 206 and the point; nothing (1) without a path or point.
int32_t WritePathPointToStream(WriteStreamDetails *stream, const char16_t *key, PathHeader *path, PathPoint *point);

// ---- Graphics and reports --------------------------------------------------------------------------------

int32_t WriteGraphicDetailsToStream(WriteStreamDetails *stream, const char16_t *key, PathGraphicDetails *graphics);
// Under PathReadLock; attributes are matched against the line types of settings (may be null).
int32_t ReadGraphicDetailsFromStream(ReadStreamDetails *stream, const char16_t *key, PathGraphicDetails *graphics,
                                     DrawingSettings *settings);
int32_t WriteMainReportDetailsToStream(WriteStreamDetails *stream, const char16_t *key, MainReport *report);
// Replaces the report's sub-reports by those read, then adds the ones it lacks (AddMissingSubReports).
int32_t ReadMainReportDetailsFromStream(ReadStreamDetails *stream, const char16_t *key, MainReport *report,
                                        DrawingSettings *settings, PathHeader *path);
// Binary: "SubObjectType" (the kind) first; kinds 506 and 507 then "ShapeGroupTypeID". Kinds 512 and
// 517 (and unknown kinds) write nothing.
int32_t WriteSubReportDetailsToStream(WriteStreamDetails *stream, const char16_t *key, SubReport_Header *subReport);
// The fields after the kind and shape-group type, into a sub-report already made of its kind.
int32_t ReadSubReportDetailsFromStream(ReadStreamDetails *stream, const char16_t *key, SubReport_Header *subReport,
                                       DrawingSettings *settings, PathHeader *path);
// The old single-record report of older data (read only).
int32_t ReadReportDetailsFromStream(ReadStreamDetails *stream, const char16_t *key, ReportDetails *report,
                                    DrawingSettings *settings);
// Releases an old report definition with the layer names and outlines its attribute sets own (read
// ones included, whether or not the read went well).
void ReleaseOldReport(ReportDetails *report);
