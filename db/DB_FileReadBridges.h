/*
** The stored forms of the airport-stand records: the airport stand (AirportStand, 1420) with its tagged
** items (services 1423; centre lines 1421, each followed by its stop points 1422, each followed by its
** aircraft 1430 with their outlines 1431 and object attributes 1432; bridges 1424 with a full copy of
** their definition and their parked leg positions), and the body of boarding-bridge library files
** (".osb": the file record 1400, users 114, groups 1401 and definitions 1402 with their legs 1403). The
** records themselves belong to the stand module (inc/AirportStand.h).
**
** Surprising on purpose:
** - Every value of a definition and of its legs is a plain long, never scaled, in JSON too.
** - A tunnel section is stored height, length, width but held length, width, height; a limits block is
**   stored maximum before minimum per level but held with the minima first.
** - The library body is binary only. A stand is written the same way in every back-end, its "ObjectType"
**   tags and check words included: in JSON its items repeat their member names and read back through
**   the occurrence arrays of the JSON back-end. The definition and each leg-position table are groups
**   (nothing in the binary and host-filer forms).
** - The links of a leg-position table are never stored: after a stand is read they are rebuilt from the
**   bridges' definitions (RelinkDockedBridges).
**
** Sound behaviour beyond the stored form: "NumberOfLegs" outside 0..16, a negative "NumberOfVertexes"
** and "TunnelBoxSections" outside 0..4 are corrupt data (-1); the writers store at most 16 leg entries
** and 4 sections, with the count they wrote. A stop point before any centre line, an aircraft before any
** stop point and an outline or attribute before any aircraft are read into scratch records and freed.
**
** Results: 1; -1 bad or incomplete data ("Data is corrupt" in the event log); -16 newer data.
*/
#pragma once
#include "db/DB_FileReadCommon.h"
#include "inc/AirportStand.h"

#include <cstdint>

struct DrawingSettings;

constexpr int32_t kAirportStandCheckLongs[4] = {11235, 81321, 3455, 89144};
constexpr int32_t kBoardingBridgeFileCheckLongs[4] = {98765, 43210, 12345, 67890};

// ---- Airport stand (DB slots 8864 and 8872) ------------------------------------------------------------

// Writes the stand (the name is not stored; callers pass "AirportStand"). Returns the stream status.
int32_t WriteAirportStandToStream(WriteStreamDetails *stream, const char16_t *name, AirportStand *stand);
// Reads a stand record into an existing stand, replacing everything it owns; newer data are refused
// before the stand is touched. Returns the status.
int32_t ReadAirportStandFromStream(ReadStreamDetails *stream, const char16_t *name, AirportStand *stand);
// The common head of the named items (the name is not stored).
int32_t WriteAirportStandHeaderToStream(WriteStreamDetails *stream, const char16_t *name, AirportStandHeader *head);
int32_t ReadAirportStandHeaderFromStream(ReadStreamDetails *stream, const char16_t *name, AirportStandHeader *head);
// A 16-entry leg table as a group under name: "NumberOfLegs" (the leading entries linked to a leg, at
// most 16) and those entries. The reader fills the values of the leading entries only.
int32_t WriteBoardingBridgeLegPositionsToStream(WriteStreamDetails *stream, const char16_t *name,
                                                const BridgeLegPosition *table);
int32_t ReadBoardingBridgeLegPositionsFromStream(ReadStreamDetails *stream, const char16_t *name,
                                                 BridgeLegPosition *table);

// ---- Bridge definitions -----------------------------------------------------------------------------------

// The definition as a group under name, its legs (each "ObjectType" 1403 and the leg) and the closing
// "ObjectType" 0. Returns the status.
int32_t WriteBoardingBridgeDefinitionToStream(WriteStreamDetails *stream, const char16_t *name,
                                              BoardingBridgeDefinition *definition);
// Reads it into definition, replacing its legs; settings is not used. Returns the status.
int32_t ReadBoardingBridgeDefinitionFromStream(ReadStreamDetails *stream, const char16_t *name,
                                               BoardingBridgeDefinition *definition, DrawingSettings *settings);
// One leg, its "ObjectType" included (the name is not stored).
int32_t WriteBoardingBridgeLegToStream(WriteStreamDetails *stream, const char16_t *name, BoardingBridgeLeg *leg);
// One limits block (the name is not stored).
int32_t WriteBoardingBridgeLimitsToStream(WriteStreamDetails *stream, const char16_t *name,
                                          const BridgeLegLimits *limits);

// ---- Boarding-bridge library file body (DB slots of the container: 8736 and 8744) ----------------------

// The whole body (the container passes "PBBFile"; the name is not stored). Returns the status.
int32_t WriteBoardingBridgeLibraryDetailsToStream(WriteStreamDetails *stream, const char16_t *name,
                                                  BoardingBridgeLibraryFile *file);
// The file record, the users that are not hidden and every group and definition in list order; then the
// file's saved user ID is brought up to date and its modified flag cleared. Nothing when the status is
// not 1. Returns the status.
int32_t WriteBoardingBridgeLibraryFileToStream(WriteStreamDetails *stream, const char16_t *name,
                                               BoardingBridgeLibraryFile *file);
// The group fields after "ObjectType" (the name is not stored).
int32_t WriteBoardingBridgeLibraryGroupToStream(WriteStreamDetails *stream, const char16_t *name,
                                                BoardingBridgeLibraryGroup *group);
int32_t ReadBoardingBridgeLibraryGroupFromStream(ReadStreamDetails *stream, const char16_t *name,
                                                 BoardingBridgeLibraryGroup *group);
// Reads a body into file (emptied first); readMode is not used. Newer data show text 10242 (-16),
// pre-release data 10243 (-1). Returns the status.
int32_t ReadBoardingBridgeLibraryDetailsFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t readMode,
                                                   BoardingBridgeLibraryFile *file);
