/*
** The named-field stream layer through which every stored record is written and read: the two stream
** records (ReadStreamDetails, WriteStreamDetails), the primitive fields, the binary buffer back-end with
** its byte-text codec and legacy text rules, the unit-scaled and compound fields, and the record header
** (the stored HostInterfaceData) with the data-version check.
**
** A record's writer and reader list the same fields in the same order. Each field goes to the stream's
** back-end: a host-filer callback for the field's type when one is installed, else the binary buffer
** (little-endian, positional, names not stored), else nothing (a writer drops it, a reader fails with -1).
** The JSON back-end (DB_FileReadJson.h) installs its own callbacks, gives the group and array calls
** their meaning and writes the unit-scaled fields in the document's display units.
**
** Status: 1 OK; -1 error, end of data or a missing back-end; -16 data newer than this release. Once a
** stream's status is not 1 every operation returns it without touching its target, so a reader may read
** a whole record and test the status once. Nothing in this layer sets a failed status back to 1.
**
** Data version: major x 10000 + minor x 100 + build, currently 180147; a pre-release build writes it
** negated. Every version rule compares the absolute value (taken in 64 bits).
**
** Texts in the binary form are UTF-16 units packed one byte each, with the escape byte 0x26 before a unit
** above 0xFF (then written low byte first) and before "&" itself, ended by one 0 byte.
*/
#pragma once
#include "db/DB_HostInterface.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"
#include "general/GEN_VERSION.h"  // FormatFileVersion
#include "inc/CADObjectIdentifier.h"
#include "inc/StructHeader.h"
#include "json/JSON_Dom.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ReadStreamDetails;
struct WriteStreamDetails;
struct ScalingUnitDetails;
struct sChar;
struct StreamBuffer;

// The data version this release writes, and the oldest it accepts.
constexpr int32_t kCurrentDataVersion = 180147;
constexpr int32_t kOldestDataVersion = 300;
// The buffer size the file container uses.
constexpr uint32_t kStreamBufferSize = 30720;
// Capacity of the text buffer of ReadsCharFromStream for the host filer.
constexpr int32_t kStreamTextChars = 4096;
// Open blocks the container can have on one write stream.
constexpr int32_t kStreamBlockMarkers = 32;

// Stream status values.
enum StreamStatus : int32_t {
  STREAM_OK = 1,
  STREAM_Error = -1,
  STREAM_NewerData = -16,
};

// Read callbacks of a back-end: each reads the named field into the target and returns the new status.
// The string callback is given the capacity of the caller's buffer in UTF-16 units (terminator included)
// and must not write past it.
typedef int32_t (*StreamReadLongFunc)(ReadStreamDetails *stream, const char16_t *name, int32_t *target);
typedef int32_t (*StreamReadShortFunc)(ReadStreamDetails *stream, const char16_t *name, uint16_t *target);
typedef int32_t (*StreamReadDoubleFunc)(ReadStreamDetails *stream, const char16_t *name, double *target);
typedef int32_t (*StreamReadFloatFunc)(ReadStreamDetails *stream, const char16_t *name, float *target);
typedef int32_t (*StreamReadStringFunc)(ReadStreamDetails *stream, const char16_t *name, char16_t *buffer,
                                        int32_t capacity);
typedef int32_t (*StreamReadCharFunc)(ReadStreamDetails *stream, const char16_t *name, uint8_t *target);
typedef int32_t (*StreamReadCADObjectIdentifierFunc)(ReadStreamDetails *stream, CADObjectIdentifier *target);
// Refill of the binary back-end: sets the buffer window to the next bytes and returns the new status.
typedef int32_t (*StreamRefillFunc)(ReadStreamDetails *stream);

// Write callbacks of a back-end: each writes the named value and returns the new status.
typedef int32_t (*StreamWriteLongFunc)(WriteStreamDetails *stream, const char16_t *name, int32_t value);
typedef int32_t (*StreamWriteShortFunc)(WriteStreamDetails *stream, const char16_t *name, uint16_t value);
typedef int32_t (*StreamWriteDoubleFunc)(WriteStreamDetails *stream, const char16_t *name, double value);
typedef int32_t (*StreamWriteFloatFunc)(WriteStreamDetails *stream, const char16_t *name, float value);
typedef int32_t (*StreamWriteStringFunc)(WriteStreamDetails *stream, const char16_t *name, const char16_t *text);
typedef int32_t (*StreamWriteCharFunc)(WriteStreamDetails *stream, const char16_t *name, uint8_t value);
typedef int32_t (*StreamWriteCADObjectIdentifierFunc)(WriteStreamDetails *stream, const char16_t *name,
                                                     const CADObjectIdentifier *identifier);
// Flush of the binary back-end: consumes length bytes from the buffer start, returns the new status.
typedef int32_t (*StreamFlushFunc)(WriteStreamDetails *stream, uint32_t length);

// The JSON back-end's bookkeeping of one node it has entered: how often each member name has been
// written into it (or read from it) so far, and whether writes under a name collect into an array.
// A name written again in the same object holds its occurrences in one array in write order; each
// read takes the next occurrence. Owned and kept by DB_FileReadJson.cpp.
struct StreamJsonName {
  std::string Key;
  int32_t Count = 0;
  bool Collecting = false;
};
struct StreamJsonFrame {
  kpn::Dom *Node = nullptr;  // null: an element or group that could not be entered
  std::vector<StreamJsonName> Names;
  bool Element = false;  // entered as an array element: a number node is the value of every numeric field
};

// The input stream. Built on the caller's stack with every field zero (the JSON root null); its provider
// (the file container or the host layer) sets status 1 and installs the back-end. The read buffers
// belong to the container. The record holds a kpn::Dom: it is reset by assigning a fresh record, never
// by memset.
struct ReadStreamDetails {
  int32_t Status = 0;
  int32_t DataVersion = 0;        // of the data being read; set before any version rule applies
  uint32_t BytesRead = 0;         // nominal bytes of the fields read (informational)
  double DistanceFactor = 0.0;    // 0 none; else distances of data from 100500 on are multiplied by it
  void *HostFilerContext = nullptr;  // handed through to the host-filer callbacks, never read here
  StreamRefillFunc Refill = nullptr;
  StreamReadLongFunc ReadLong = nullptr;
  StreamReadShortFunc ReadShort = nullptr;
  StreamReadDoubleFunc ReadDouble = nullptr;
  StreamReadFloatFunc ReadFloat = nullptr;
  StreamReadStringFunc ReadString = nullptr;
  StreamReadCharFunc ReadChar = nullptr;
  StreamReadCADObjectIdentifierFunc ReadCADObjectIdentifier = nullptr;
  // The container's chain of blocks, walked by its refill callback.
  StreamBuffer *FirstBuffer = nullptr;
  StreamBuffer *LastBuffer = nullptr;
  int32_t BufferCount = 0;
  int32_t BufferProgress = 0;
  StreamBuffer *CurrentBuffer = nullptr;
  // The buffer window.
  uint8_t *WindowStart = nullptr;
  uint8_t *ReadPosition = nullptr;
  uint8_t *WindowEnd = nullptr;
  // JSON back-end: the document, the node being read, the flag and the unit system (1 to 3).
  kpn::Dom JsonRoot;
  kpn::Dom *JsonNode = nullptr;
  uint8_t IsJson = 0;
  uint32_t JsonUnitSystem = 0;
  std::vector<StreamJsonFrame> JsonFrames;  // the nodes entered, innermost last
  int64_t JsonValues = 0;  // values of the document + 1 once counted (StreamCountFits), else 0
};

// The output stream. Built on the caller's stack with every field zero, then set up by
// InitWriteStreamToBuffer or by the host layer. The buffer belongs to the stream from
// InitWriteStreamToBuffer until FreeWriteStreamToBuffer.
struct WriteStreamDetails {
  uint32_t SuppressIdentifiers = 0;  // non-zero: CAD object identifiers are written as absent
  int32_t Status = 0;
  int32_t DataVersion = 0;           // the version the record header or file body writer wrote
  uint32_t BytesWritten = 0;         // nominal bytes of the fields written (informational)
  double DistanceFactor = 0.0;       // 0 none; else every distance is multiplied by it before writing
  // Positions in the buffer of the container's open blocks, patched when a block is closed.
  uint8_t *BlockMarkers[kStreamBlockMarkers] = {};
  int32_t BlockMarkerCount = 0;
  void *HostFilerContext = nullptr;
  StreamWriteLongFunc WriteLong = nullptr;
  StreamWriteShortFunc WriteShort = nullptr;
  StreamWriteDoubleFunc WriteDouble = nullptr;
  StreamWriteFloatFunc WriteFloat = nullptr;
  StreamWriteStringFunc WriteString = nullptr;
  StreamWriteCharFunc WriteChar = nullptr;
  StreamWriteCADObjectIdentifierFunc WriteCADObjectIdentifier = nullptr;
  uint32_t BufferSize = 0;
  uint8_t *BufferStart = nullptr;
  uint8_t *FillPosition = nullptr;
  uint8_t *BufferEnd = nullptr;
  StreamFlushFunc Flush = nullptr;
  StreamBuffer *FirstBuffer = nullptr;
  StreamBuffer *LastBuffer = nullptr;
  // JSON back-end: the document, the node being written, the flag and the unit system (1 to 3).
  kpn::Dom JsonRoot;
  kpn::Dom *JsonNode = nullptr;
  uint8_t IsJson = 0;
  uint32_t JsonUnitSystem = 0;
  std::vector<StreamJsonFrame> JsonFrames;  // the nodes entered, innermost last
};

// |data version| of the stream, in 64 bits so that -2,147,483,648 has one.
inline int64_t StreamDataVersion(const ReadStreamDetails *stream) {
  int64_t v = stream->DataVersion;
  return v < 0 ? -v : v;
}

// ---- Buffer back-end --------------------------------------------------------------------------------

// Resets every field of the stream, sets status 1, allocates a buffer of size bytes (and 10 to spare)
// and stores the flush callback and the suppress-identifiers flag. 1; -1 (status -1, no buffer) when
// the buffer cannot be allocated.
int32_t InitWriteStreamToBuffer(WriteStreamDetails *stream, uint32_t size, uint32_t suppressIdentifiers,
                                StreamFlushFunc flush);
// Appends count bytes; whenever the buffer is full it is flushed with its whole size (the flush result
// becomes the status) and filled again from its start. Returns the status.
int32_t WriteBytesToStreamBuffer(WriteStreamDetails *stream, const void *bytes, uint32_t count);
// Flushes the bytes held (status 1 only) and frees the buffer; later fields are dropped. Returns the status.
int32_t FreeWriteStreamToBuffer(WriteStreamDetails *stream);
// Copies count bytes from the window into target (null: consumed and dropped), refilling at the window
// end, while the status is 1. Returns the status.
int32_t ReadBytesFromStreamBuffer(ReadStreamDetails *stream, void *target, uint32_t count);
// One refill step: status = refill(stream) (-1 without one); on 1 the read position goes to the window
// start. Returns the status.
int32_t RefillReadStreamBuffer(ReadStreamDetails *stream);

// ---- Primitive fields -------------------------------------------------------------------------------
// Readers store into their target only when the read succeeded; a null target reads and drops the field.

int32_t ReadCharFromStream(ReadStreamDetails *stream, const char16_t *name, uint8_t *target);
// 2 bytes; data older than 504 stored 4 (the low 16 bits are kept).
int32_t ReadShortFromStream(ReadStreamDetails *stream, const char16_t *name, uint16_t *target);
// A legacy field that older writers stored as a long: 4 bytes, the low 16 bits kept.
int32_t ReadLongAsShortFromStream(ReadStreamDetails *stream, const char16_t *name, uint16_t *target);
int32_t ReadLongFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t *target);
int32_t ReadFloatFromStream(ReadStreamDetails *stream, const char16_t *name, float *target);
// Never scaled.
int32_t ReadDoubleFromStream(ReadStreamDetails *stream, const char16_t *name, double *target);
// A double multiplied by the distance factor (when not 0) for data of version 100500 and later.
int32_t ReadDistanceFromStream(ReadStreamDetails *stream, const char16_t *name, double *target);
// Three distances x, y, z under the same name.
int32_t ReadPointFromStream(ReadStreamDetails *stream, const char16_t *name, sPoint *target);
// A text into a caller's buffer of capacity UTF-16 units: a longer text is cut at capacity - 1 units
// (never between the two halves of a surrogate pair) and the rest consumed; then U+FFB0 becomes "%%d".
int32_t ReadStringFromStream(ReadStreamDetails *stream, const char16_t *name, char16_t *buffer, int32_t capacity);
// A text of any length into *target (CopyTosChar); without a back-end the empty text is stored.
int32_t ReadsCharFromStream(ReadStreamDetails *stream, const char16_t *name, sChar **target);
// Data older than 302 carry a presence long first: 0 frees *target and leaves it null.
int32_t ReadOptionalsCharFromStream(ReadStreamDetails *stream, const char16_t *name, sChar **target);

int32_t WriteCharToStream(WriteStreamDetails *stream, const char16_t *name, uint8_t value);
int32_t WriteShortToStream(WriteStreamDetails *stream, const char16_t *name, uint16_t value);
int32_t WriteLongToStream(WriteStreamDetails *stream, const char16_t *name, int32_t value);
int32_t WriteFloatToStream(WriteStreamDetails *stream, const char16_t *name, float value);
int32_t WriteDoubleToStream(WriteStreamDetails *stream, const char16_t *name, double value);
// value x distance factor, or value when the factor is 0.
int32_t WriteDistanceToStream(WriteStreamDetails *stream, const char16_t *name, double value);
// A null point is written as (0, 0, 0).
int32_t WritePointToStream(WriteStreamDetails *stream, const char16_t *name, const sPoint *point);
// A null text is written as the empty text.
int32_t WriteStringToStream(WriteStreamDetails *stream, const char16_t *name, const char16_t *text);
int32_t WritesCharToStream(WriteStreamDetails *stream, const char16_t *name, const sChar *text);

// ---- Binary text codec and legacy text rules --------------------------------------------------------

// Encodes text (null: empty) into the buffer. A unit whose low byte is 0x26 and high byte non-zero has
// no readable form and is written as U+FFFD.
int32_t WriteStringToStreamBuffer(WriteStreamDetails *stream, const char16_t *text);
// Decodes one text by the stream's data version into buffer (capacity units; cut as ReadStringFromStream).
// Running out of data ends the text early with the failed status.
int32_t ReadStringFromStreamBuffer(ReadStreamDetails *stream, char16_t *buffer, int32_t capacity);
// When the status is 1, every U+FFB0 becomes "%%d"; the text stops at capacity - 1 units. Returns the status.
int32_t ReplaceLegacyDegreeSigns(ReadStreamDetails *stream, char16_t *text, int32_t capacity);
// Data older than 180138: each run of three or more spaces in *text becomes CR LF. Returns 1.
int32_t ConvertLegacyLineBreaks(ReadStreamDetails *stream, sChar **text);

// ---- Groups and arrays --------------------------------------------------------------------------------
// Around sub-records and repeated fields; they act only in JSON (DB_FileReadJson.cpp) and return 1 on
// any other stream.

int32_t BeginReadStreamGroup(ReadStreamDetails *stream, const char16_t *name);
int32_t EndReadStreamGroup(ReadStreamDetails *stream, const char16_t *name);
int32_t BeginReadStreamElement(ReadStreamDetails *stream, const char16_t *name, int32_t index);
int32_t EndReadStreamElement(ReadStreamDetails *stream, const char16_t *name, int32_t index);
int32_t BeginWriteStreamGroup(WriteStreamDetails *stream, const char16_t *name);
int32_t EndWriteStreamGroup(WriteStreamDetails *stream, const char16_t *name);
int32_t BeginWriteStreamArray(WriteStreamDetails *stream, const char16_t *name, bool element);
int32_t EndWriteStreamArray(WriteStreamDetails *stream, const char16_t *name, bool element);

// ---- Unit-scaled longs ----------------------------------------------------------------------------------
// Internal units: thousandths of a degree, micrometres, micrometres per second, thousandths of a percent,
// thousandths. In the binary and host-filer back-ends each is a plain long; in JSON a number in the
// document's display units (DB_FileReadJson.h), and a length, speed, percentage or factor that cannot
// be read stores 0.

// A stored angle beyond +-360 degrees is a legacy value in millionths: it is divided by 1000 (cut toward
// zero). A null target gives -1.
int32_t ReadAngleFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t *target);
int32_t WriteAngleToStream(WriteStreamDetails *stream, const char16_t *name, int32_t value);
int32_t ReadLengthFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t *target);
int32_t WriteLengthToStream(WriteStreamDetails *stream, const char16_t *name, int32_t value);
// Speed, percentage and factor readers give -1 for a null target.
int32_t ReadSpeedFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t *target);
int32_t WriteSpeedToStream(WriteStreamDetails *stream, const char16_t *name, int32_t value);
int32_t ReadPercentFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t *target);
int32_t WritePercentToStream(WriteStreamDetails *stream, const char16_t *name, int32_t value);
int32_t ReadFactorFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t *target);
int32_t WriteFactorToStream(WriteStreamDetails *stream, const char16_t *name, int32_t value);

// ---- Compound fields ------------------------------------------------------------------------------------

// A colour 0x00BBGGRR: one long (three longs red, green, blue in JSON).
int32_t ReadColourFromStream(ReadStreamDetails *stream, const char16_t *name, uint32_t *rgb);
int32_t WriteColourToStream(WriteStreamDetails *stream, const char16_t *name, uint32_t rgb);
// A unit reference: the unit's id (0 for none). Data older than 150050 hold the legacy unit definition,
// of which only the old name text id is used. *unit becomes the unit of the units list, null when none.
int32_t ReadUnitFromStream(ReadStreamDetails *stream, const char16_t *name, ScalingUnitDetails **unit);
int32_t WriteUnitToStream(WriteStreamDetails *stream, const char16_t *name, const ScalingUnitDetails *unit);
// A list of longs ended by 0: firstValue (when it and maxCount are non-zero), then the list's values
// other than firstValue while fewer than maxCount are written, then 0.
int32_t WriteLongListToStream(WriteStreamDetails *stream, const char16_t *name, const int32_t *list,
                              int32_t firstValue, int32_t maxCount);
// Reads longs up to the terminating 0 into list (capacity entries): values beyond capacity - 1 are read
// and dropped, and the list always ends in 0. A null list drops every value.
int32_t ReadLongListFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t *list, int32_t capacity);

// The polyline form: "Details", "CommonZ", "Vertexes", then each vertex's fields (the name is not used).
// The writer needs a polyline; user data are written only when userData is set.
int32_t WritesPLineToStream(WriteStreamDetails *stream, const char16_t *name, const sPLine *polyline,
                            bool userData);
// Appends the vertices read to polyline and sets its closed flag. A negative vertex count gives -1.
int32_t ReadsPLineFromStream(ReadStreamDetails *stream, const char16_t *name, sPLine *polyline);

// The record ReadLinesFromStream makes for struct id 710: a polyline with a record header. Its owner
// frees it with DropsPLineVertexList on the polyline, then the record.
struct sPLineRecord {
  StructHeader Header;  // STRUCTID_sPLine
  sPLine PLine;
};
// "Lines" and that many polylines of the DwgEntityPLine records of list (without user data). Nothing for
// a null list; a record of another kind in the list gives -1.
int32_t WriteLinesToStream(WriteStreamDetails *stream, const char16_t *name, const LinkedList *list);
// "Lines", then that many polylines, each into a new record appended to list: struct id 710 an
// sPLineRecord, 0 or 834 a DwgEntityPLine; other struct ids read nothing. A negative count gives -1.
int32_t ReadLinesFromStream(ReadStreamDetails *stream, const char16_t *name, LinkedList *list, int32_t structId);

// An identifier: "ID" 72, "ObjectType" and the payload; "ID" 0 alone when it is invalid, the stream
// suppresses identifiers or the stream is JSON (which has no payload form).
int32_t WriteCADObjectIdentifierToStream(WriteStreamDetails *stream, const char16_t *name,
                                         const CADObjectIdentifier *identifier);
// Zeroes the identifier and reads it. A stored "ID" above 72 gives -1; in JSON the identifier always
// reads back invalid.
int32_t ReadCADObjectIdentifierFromStream(ReadStreamDetails *stream, const char16_t *name,
                                          CADObjectIdentifier *identifier);
// As ReadCADObjectIdentifierFromStream; a valid identifier of data older than 100600 with type 0 gets
// type 2000 (a civil-edition surface).
int32_t ReadCADObjectIdentifierWithDefaultTypeFromStream(ReadStreamDetails *stream, const char16_t *name,
                                                         CADObjectIdentifier *identifier);
// The legacy identifier of data from 92200 on: "Bytes" (into the valid flag) and that many chars into
// the payload. Older data: nothing. A count above 72 gives -1. DB slot 8936.
int32_t ReadMicroStationCADObjectIDFromStream(ReadStreamDetails *stream, const char16_t *name,
                                              CADObjectIdentifier *identifier);
// Data of version exactly 92200: the surface identifier and the legacy identifiers of the control
// entities (by 1-based position, "loop" ended by 0). Other versions: nothing. DB slot 8928.
int32_t ReadMicroStationLinkedEntitiesFromStream(ReadStreamDetails *stream, const char16_t *name,
                                                 MelbrinCadEntity *entity);

// ---- Record header and version check --------------------------------------------------------------------

// The three members of a drawing's DrawingSettings that the data-version check keeps: a newer-data-
// reported flag, the highest data version met and a pre-release-data-reported flag. Null members: the
// check runs without per-drawing memory.
struct DataVersionCheckMembers {
  int32_t *NewerDataReported;
  int32_t *HighestDataVersion;
  uint8_t *PreReleaseDataReported;
};
// The members of the given drawing settings (all null for null settings).
DataVersionCheckMembers DrawingDataVersionCheckMembers(DrawingSettings *settings);

// Reads "DataVersion" into the stream's data version and checks it against the drawing of host
// (DrawingDataVersionCheckMembers of its Settings). Every entity reader calls it first and stops unless 1.
int32_t CheckDataVersion(ReadStreamDetails *stream, HostInterfaceData *host);
// The check on the stream's data version: 0 gives -1; newer than 180147 shows text 10240 and gives -16;
// below 300 (pre-release data) shows text 10241 and gives -1. Either marks the drawing, so that its
// message is shown once and every later record of the drawing gives -16. The highest version met only
// grows.
int32_t ApplyDataVersionCheck(ReadStreamDetails *stream, const DataVersionCheckMembers &members);
// The rule of library and standards file bodies, on the stream's data version: 0 gives -1; newer than
// 180147 shows text 10242 and gives -16; below 300 shows text 10243 and gives -1.
int32_t CheckFileDataVersion(ReadStreamDetails *stream);
// The four check longs that end a record or file body, "CheckLong1" to "CheckLong4" (their values
// differ per record kind).
int32_t WriteCheckLongsToStream(WriteStreamDetails *stream, const int32_t expected[4]);
// Reads them while the status is 1; any other values write "Data is truncated" to the event log and
// fail the stream (-1). Returns the status.
int32_t ReadCheckLongsFromStream(ReadStreamDetails *stream, const int32_t expected[4]);

// Writes the header of the object (name unused) and clears LINKED_ChangeMark; the stream's data version
// becomes the version written. Returns the status.
int32_t WriteHostInterfaceDataToStream(WriteStreamDetails *stream, const char16_t *name, HostInterfaceData *host);
// Reads the header from "SystemBetaVersion" on (CheckDataVersion has read the version). Tagged items are
// appended to the object's lists; ownerStructID goes into every AuditException. The name is used only
// by a legacy field. Returns the status.
int32_t ReadHostInterfaceDataFromStream(ReadStreamDetails *stream, const char16_t *name, HostInterfaceData *host,
                                        uint16_t ownerStructID);
// The "VersionData" group: the running host's title and the saved versions with 1802 first.
int32_t WriteVersionDataToStream(WriteStreamDetails *stream, const char16_t *name, const VersionDataBlock *block);
int32_t ReadVersionDataFromStream(ReadStreamDetails *stream, const char16_t *name, VersionDataBlock *block);
// Every AuditException, WarningSymbol and ControlEntity of the lists (null: none) as tagged items, then
// "ObjectType" 0.
int32_t WriteHostListsToStream(WriteStreamDetails *stream, const LinkedList *auditExceptions,
                               const LinkedList *warningSymbols, const LinkedList *controlEntities);

// The saved versions of host joined by "," ("Unknown" for -1), for the diagnostic trace. Returns buffer.
char16_t *FormatSavedVersions(const HostInterfaceData *host, char16_t *buffer, size_t bufferChars);

// ---- Shared sub-records -----------------------------------------------------------------------------------
// Small records that several record kinds store the same way (DB_FileReadCommonShared.cpp). The row
// identity is the ComponentHeader from UseCounter on: UseCounter keeps the 16-bit legacy value of data
// older than 302 and Deleted is the hidden flag.

struct ComponentHeader;
struct User;
struct CG;
struct ObjectAttribData;
struct ControllingObjectData;
struct EntityAttribDetails;
struct ReportAttribDetails;

// The drawing attribute of a drawn item (EntityAttribDetails), inside a group under name: "AttribFlags",
// "RGB", the line type's standard number and name, "LineTypeNumber", "LineTypeScale", "LineWeightID"
// (the line-weight entry's id when there is one), "LayerName", "LayerNumber". The typed form starts with
// "Type" (the attribute type id) and stores the line-type name as "Name". An attribute without a line
// type is written with number 0 and an empty name, which reads back as none.
int32_t WriteStyleAttribToStream(WriteStreamDetails *stream, const char16_t *name, const EntityAttribDetails *attrib);
int32_t WriteTypedAttribToStream(WriteStreamDetails *stream, const char16_t *name, const EntityAttribDetails *attrib);
// Reads the form back by the data version (legacy longs and texts of old data, whose flags become
// AttribFlags 0x10, 0x4 and 0x40). The line type becomes the entry of lineTypes with the stored number
// and name (FindMatchingLineTypeInList appends one when there is none; it is left as it was when that
// fails). The line-weight id goes into LineWeight; the plain form also clears LineWeightEntry.
int32_t ReadStyleAttribFromStream(ReadStreamDetails *stream, const char16_t *name, EntityAttribDetails *attrib,
                                  LinkedList *lineTypes);
int32_t ReadTypedAttribFromStream(ReadStreamDetails *stream, const char16_t *name, EntityAttribDetails *attrib,
                                  LinkedList *lineTypes);
// The report flags block, inside a group under name: "ReportFlags" and the two attributes, each as
// element i of the array "Attributes" under the name "Attribute". Reading marks the record rebuilt.
int32_t WriteReportFlagsToStream(WriteStreamDetails *stream, const char16_t *name, const ReportAttribDetails *flags);
int32_t ReadReportFlagsFromStream(ReadStreamDetails *stream, const char16_t *name, ReportAttribDetails *flags,
                                  LinkedList *lineTypes);

// The General block, inside a group under name: ids and stamps, the four texts, the taxonomy ids and
// status, the three picture file names and the web site.
int32_t WriteGeneralDetailsToStream(WriteStreamDetails *stream, const char16_t *name, const ComponentHeader *row);
// Reads it back by the data version (older data lack the texts, pictures and web site; data older than
// 302 carry legacy longs); runs of three spaces in Description and Notes of data older than 180138
// become CR LF.
int32_t ReadGeneralDetailsFromStream(ReadStreamDetails *stream, const char16_t *name, ComponentHeader *row);
// The short identity block (no group): ids, stamps, taxonomy ids and status.
int32_t WriteRowIdentityToStream(WriteStreamDetails *stream, const char16_t *name, const ComponentHeader *row);
// Data older than 504 carry texts in it: "Name" goes to *nameText and "Description" into description
// (descriptionChars units, cut to fit); either may be null, and the text is then read and dropped.
int32_t ReadRowIdentityFromStream(ReadStreamDetails *stream, const char16_t *name, ComponentHeader *row,
                                  sChar **nameText, char16_t *description, int32_t descriptionChars);
// The stamp block (no group): "ID", "UserID", "DateStamp", "TimeStamp".
int32_t WriteRowStampToStream(WriteStreamDetails *stream, const char16_t *name, const ComponentHeader *row);
int32_t ReadRowStampFromStream(ReadStreamDetails *stream, const char16_t *name, ComponentHeader *row);

// The user row: "ObjectType" 114 (not in JSON), the General block, the scrambled "Password" and
// "AccessLevel". A hidden user (Deleted set) writes nothing. The user's password is left as it was.
// File-body readers read the fields themselves and unscramble the password with ScramblesCharText.
int32_t WriteUserToStream(WriteStreamDetails *stream, const char16_t *name, const User *user);
// A file body's reader calls this once the body is read: while the file-read progress switch of the
// global block (66872) is set, the please-wait dialog is refreshed with the file's title (its name in the
// user's language) and closed again.
void ShowFileReadProgress(const sChar *name);
// The stored password scrambling, in place; it is its own inverse. Only the low four bits of each
// UTF-16 unit change. Returns 1 (nothing for null).
int32_t ScramblesCharText(sChar *text);

// The load record (no group): "Weight", "DistanceX", "DistanceY", "DistanceZ", "Direction",
// "FromFeatureID".
int32_t WriteLoadToStream(WriteStreamDetails *stream, const char16_t *name, const CG *load);
int32_t ReadLoadFromStream(ReadStreamDetails *stream, const char16_t *name, CG *load);

// *target becomes the canonical thrust-setting name found in source ("Low Breakaway", "High Breakaway",
// "Breakaway", "Idle", "Takeoff"), the empty text when it names none. Returns 1.
int32_t NormaliseThrustSettingName(sChar **target, const sChar *source);

// "ID" (short); when it is not 0 the flags, command, section and sub-section (shorts), "Value"
// (distance), "Point", "SubID" and "Options". Data older than 89501 hold nothing; older than 90001 no
// "SubID" or "Options".
int32_t WriteControllingObjectDataToStream(WriteStreamDetails *stream, const char16_t *name,
                                           const ControllingObjectData *data);
int32_t ReadControllingObjectDataFromStream(ReadStreamDetails *stream, const char16_t *name,
                                            ControllingObjectData *data);

// The object attribute (no group; the name is not used): flags, type and symbol ids, three texts, the
// point and angle, up to eight heights, the label text, point, angle, size and flags. Data older than
// 88001 have no "Flags", older than 88000 no heights. A stored "NumHeights" below 0 or above 8 gives -1.
int32_t WriteObjectAttribToStream(WriteStreamDetails *stream, const char16_t *name, const ObjectAttribData *data);
int32_t ReadObjectAttribFromStream(ReadStreamDetails *stream, const char16_t *name, ObjectAttribData *data);

// Shorthands the record readers and writers share: a status test, the stream's absolute data version and
// failing a stream (the failed status is what every later field call returns).
namespace recordstream {
inline bool Ok(int32_t status) { return status == STREAM_OK; }
inline int64_t Version(const ReadStreamDetails *stream) { return StreamDataVersion(stream); }
inline int32_t Fail(ReadStreamDetails *stream) { return stream->Status = STREAM_Error; }
inline int32_t Fail(WriteStreamDetails *stream) { return stream->Status = STREAM_Error; }
}  // namespace recordstream
