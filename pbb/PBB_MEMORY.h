/*
** Airport stands and boarding-bridge libraries in memory (records in inc/AirportStand.h): making,
** deep-copying and freeing stands, their items and library records; the unique ids and names of a
** stand's items; the default bridge definition of the INI settings; the leg limit accessors.
**
** Surprising on purpose:
**   - A stand holds one reference on its drawing's DrawingSettings from creation to DropAirportStand.
**   - Unique ids are 16-bit and 0 means "none": at the top of the range the next id is the smallest
**     unused one from 1 rather than a wrap to 0.
**   - GetUniqueName answers 10000 with that name even when it is taken (its callers expect a name).
**   - The engine's current bridge file (block offset 29904) may be a drawing's pool; dropping a file
**     clears that pointer when it names the file.
**   - AddBoardingBridgeToStand builds a demonstration stand instead when the block's test flag word is
**     not 0 (nothing in the system sets it).
**
** Results: 1 success (also "nothing to do" where a record is missing), -1 failure; finders null.
*/
#pragma once
#include "inc/AirportStand.h"

#include <cstdint>

struct DrawingSettings;
struct ObjectMapEntry;

// ---- Stands ------------------------------------------------------------------------------------------

// A new stand in the drawing of drawingKey (null: the current drawing) into *out: one reference on the
// drawing's settings, appended to its entity list, bound with temporary as SetHostDataDrawingScaleData's
// temporary byte, named text 10892 "Stand %1" with its object number, StopPointMarkerLength 1 m.
// Nothing (1) when out is null or *out already holds a stand; -1 when settings or memory are missing.
int32_t CreateAirportStand(int32_t temporary, void *drawingKey, AirportStand **out);
// destination (an existing stand, its header kept) becomes a deep copy of source; renumber gives it a
// new object number. Bridges first, so that copied aircraft find theirs by UniqueID (an entry whose
// bridge is gone gets BridgeUniqueID 0). Returns 1 (also when either is null).
int32_t CloneAirportStand(AirportStand *destination, const AirportStand *source, int32_t renumber);
// Clears *stand, unhooks the wrapping entity, unlinks, frees everything and gives back the settings
// reference. Returns 1.
int32_t DropAirportStand(AirportStand **stand);
// Frees everything the stand owns (host data, texts, bridges, services, centre lines with stop points
// and aircraft); the record stays, its lists empty. Returns 1.
int32_t DropAirportStandData(AirportStand *stand);

// A new bridge at point with the next UniqueID, Name, CillAngle and CillHeight of templateBridge
// (may be null) and a deep copy of definition (may be null), parked. With the block's test flag word
// set, the demonstration stand instead (see the file comment). Null when stand is null or memory runs out.
AirportStandBoardingBridge *AddBoardingBridgeToStand(AirportStand *stand, const AirportStandBoardingBridge *templateBridge,
                                                     const BoardingBridgeDefinition *definition, const sPoint *point);

// Item copies: destination (allocated, of source's kind; its header kept) becomes a deep copy of source.
// 1; -1 for null records or when memory runs out (what was copied stays, owned by destination).
int32_t CopyStandBoardingBridge(AirportStandBoardingBridge *destination, const AirportStandBoardingBridge *source);
int32_t CopyStandService(AirportStandService *destination, const AirportStandService *source);
int32_t CopyStandCentreLine(AirportStandCentreLine *destination, const AirportStandCentreLine *source);
int32_t CopyStandStopPoint(AirportStandStopPoint *destination, const AirportStandStopPoint *source);
int32_t CopyStandAircraft(AirportStandAircraft *destination, const AirportStandAircraft *source);
// Item drops: free texts and sub-lists, unlink and free the record. Null is a no-op. Return 1.
int32_t DropStandBoardingBridge(AirportStandBoardingBridge *bridge);
int32_t DropStandService(AirportStandService *service);
int32_t DropStandCentreLine(AirportStandCentreLine *line);
int32_t DropStandStopPoint(AirportStandStopPoint *stop);
int32_t DropStandAircraft(AirportStandAircraft *aircraft);

// The first item of list (named items or aircraft attributes) with that UniqueID; null for a null list
// or id 0.
void *FindStandItemByUniqueID(const LinkedList *list, int32_t id);
// Gives item (an AirportStandHeader or AirportStandObjectAttrib) 1 + the largest UniqueID of list (1
// for an empty one); at 65535 the smallest id from 1 that no item of list holds. Returns the id.
int32_t SetNextStandItemUniqueID(void *item, const LinkedList *list);
// Rebuilds every bridge's parked chain and every aircraft's docked chains; a docked entry whose bridge
// is gone gets BridgeUniqueID 0. Returns 1.
int32_t RelinkDockedBridges(AirportStand *stand);
// Takes the first free door slot of aircraft and the first door attribute (types 101, 10101) whose Name
// or Text contains doorName (case-sensitive) and stores bridge's UniqueID, cabBuffer and the door's
// UniqueID. 1 when assigned; 0 when nothing was (empty name, no free slot, no such door); -1 for null.
int32_t AssignAircraftDoorToBridge(AirportStand *stand, AirportStandBoardingBridge *bridge, AirportStandAircraft *aircraft,
                                   int32_t cabBuffer, const char16_t *doorName);
// For n = 1, 2, ...: text textID with %1 = n into buffer (bufferChars UTF-16 units), compared without
// case with the Name of firstItem and every item after it; the first n whose name is free. Stops at
// 10000 with that name. -1 for a null or too small buffer.
int32_t GetUniqueName(const AirportStandHeader *firstItem, uint32_t textID, char16_t *buffer, int32_t bufferChars);

// ---- Library records ---------------------------------------------------------------------------------

// A new file: ID 1, counter 1, the default users. With owner it is a drawing's (kind 3): named name or
// text 10731 "Pool" (then marked as the drawing's pool). Without owner it is named name or text 10732
// "(Unnamed)" and appended to the block's open bridge files. Becomes the engine's current file when
// there is none. Null when memory runs out.
BoardingBridgeLibraryFile *NewBoardingBridgeLibraryFile(DrawingSettings *owner, const char16_t *name);
// A group named name or text 10733, child of parent (a group) or of the file. Null for no file or memory.
BoardingBridgeLibraryGroup *NewBoardingBridgeLibraryGroup(BoardingBridgeLibraryFile *file, void *parent,
                                                          const char16_t *name);
// A definition in file (or settings' pool), child of parent or the file: a deep copy of templateDefinition,
// or the default texts 11582 to 11584. The file's current definition when it had none. Null for no file
// or memory.
BoardingBridgeDefinition *NewBoardingBridgeDefinition(BoardingBridgeLibraryFile *file, void *parent,
                                                      DrawingSettings *settings,
                                                      const BoardingBridgeDefinition *templateDefinition);
// A zeroed leg with TunnelBoxSections 1 appended to definition. Null for null or memory.
BoardingBridgeLeg *NewBoardingBridgeLeg(BoardingBridgeDefinition *definition);
// destination (header kept) becomes a copy of source with its own texts, no tree links and, withLegs,
// its own copy of every leg (else no legs). destination's former texts and legs are freed. 1; -1 for
// null or when memory runs out.
int32_t CloneBoardingBridgeDefinition(BoardingBridgeDefinition *destination, const BoardingBridgeDefinition *source,
                                      int32_t withLegs);
// Frees the definition's texts and legs, keeping the record (an embedded copy). Returns 1.
int32_t DropBoardingBridgeDefinitionData(BoardingBridgeDefinition *definition);
int32_t DropBoardingBridgeDefinition(BoardingBridgeDefinition *definition);
int32_t DropBoardingBridgeLeg(BoardingBridgeLeg *leg);
int32_t DropBoardingBridgeLibraryGroup(BoardingBridgeLibraryGroup *group);
// Frees the file's texts, groups, definitions and users; the record stays. Returns 1.
int32_t ReleaseBoardingBridgeLibraryFileData(BoardingBridgeLibraryFile *file);
// Unlinks the file, unlocks its path (kind above 1), frees it, clears *file and the engine's current
// file when it was this one. Returns 1.
int32_t DropBoardingBridgeLibraryFile(BoardingBridgeLibraryFile **file);
int32_t ReleaseBoardingBridgeDefinition(BoardingBridgeDefinition *definition);
int32_t ValidateBoardingBridgeDefinition(BoardingBridgeDefinition *definition);
int32_t ResetBoardingBridgePointerIDs(BoardingBridgeDefinition *definition);
// Clears the current definition and every tree link, raises the file's ID counter to the highest ID of
// the file and its records, gives a record whose ID is 0 or repeats an earlier one's a new ID (above
// the counter, as junction standards files do; the file is then marked modified), then links each
// record under the record whose ID is its ParentID (the file for ParentID 0 or an ID equal to the
// file's), in list order. Returns 1.
int32_t ValidateBoardingBridgeLibraryFile(BoardingBridgeLibraryFile *file);
// ReadInBoardingBridgeLibrary (read mode 1) through the library database's slot (8736) into *file (the
// caller drops it when the read failed); -11 while the slot is empty.
int32_t ReadInBoardingBridgeLibraryThroughSlot(const char16_t *path, BoardingBridgeLibraryFile **file);
// The definition named by the INI defaults of "BoardingBridge"; null when none. A default that names
// nothing clears both keys in memory and in the user INI file.
BoardingBridgeDefinition *GetDefaultBoardingBridgeDefinition();

// ---- Leg limits --------------------------------------------------------------------------------------

int32_t LegLimitLevelBit(int32_t level);  // 0 -> 1, 1 -> 2, 2 -> 4, else 0
int32_t IsLegLimitDefined(const BridgeLegLimits *limits, int32_t level);  // the level's bit, or 0
int32_t AnyLegLimitDefined(const BridgeLegLimits *limits);                // 1 when some level is defined
// Sets the level's bit and stores min(a, b) and max(a, b). 0 for another level or null; else 1.
int32_t SetLegLimit(BridgeLegLimits *limits, int32_t level, int32_t a, int32_t b);
int32_t SetLegLimitDefined(BridgeLegLimits *limits, int32_t level);
// The outer minimum (max 0) or maximum (max 1): physical when defined, else the wider of recommended and
// preferred, else the one defined; 0 when none.
int32_t GetLegLimitOuter(const BridgeLegLimits *limits, int32_t max);
// Level 0: physical. Level 1 or 2: that level when defined, else the next lower defined, down to physical.
int32_t GetLegLimitAtLevel(const BridgeLegLimits *limits, int32_t max, int32_t level);
int32_t LegServicePlatformFlag(const BoardingBridgeLeg *leg);  // 16 with LEG_ServicePlatform, else 0

// The test flag word of the block (offset 69980); 0 without a block.
int32_t BoardingBridgeTestFlags();
