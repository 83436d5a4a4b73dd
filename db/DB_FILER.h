/*
** The file container of every library and standards file: a 120-byte header and a body that is the
** byte output of a binary write stream, kept in memory as StreamBuffer nodes (struct id 11) and stored
** in chunks of at most 30720 bytes. Inside the body the data are typed, length-prefixed blocks, so a
** reader skips what it does not know; the generic block walk also hands out every top-level block
** whole, so a file of a kind whose records are not built here is read and written back without loss.
**
** Header (little-endian): 0-99 title (ASCII, zero-terminated), 100-103 format version 18, 1, 47, 0
** (major and minor signed), 104-105 file flag word, 106-107 path count of old export data, 108 XOR of
** the body bytes, 109 reserved 0, 110-111 compression method (0 stored raw, 1 superseded, 2 zlib),
** 112-115 sum of the body bytes taken as signed 8-bit values, 116-119 body length.
**
** Sound behaviour kept here beyond the stored format:
** - Saving writes one temporary "$WT" file in the target's folder, flushes it to the disk and puts it in
**   the target's place; on any failure the temporary file is removed and the old file stays as it was
**   (-1). The saved file keeps what the target was: a read-only target is refused (-1), permission
**   bits and owner are kept, and a symbolic link is saved through to the file it names. Temporary
**   files of our own naming that saves which died left in the folder are removed on the next save
**   there, once they are an hour old (a save in progress is never that old).
** - A body with a chunk that zlib cannot bring under 30720 bytes is saved whole with method 0 (raw),
**   which every reader of the format reads (the superseded method 1 is not written).
** - Lengths read from a file are bounded: a length word above 30720, a chunk inflating beyond 30720
**   bytes, more body than the header announces and a block longer than the rest of the body give -1.
** - The file-kind readers follow their bodies block by block as they read them (ReadKindDataFile):
**   a body ends at its end marker, so zeros or anything else after it are refused without being held;
**   a block type below 0, a record that does not fill its block exactly and a skipped block longer
**   than kMostSkippedBlockBytes are refused; blocks are skipped a window at a time; a file that held
**   none of its kind's records (no library, standards, drawing-settings or drawing block) is no success.
**
** Export-data and drawing-model files hold the drawing settings record, paths, parking rows, airport
** stands and the engine's drawing model in blocks (500, 203, 1100, 1420, 800); parking standards files
** one block 1250, boarding-bridge libraries one block 1400. A
** drawing-model file keeps blocks its reader does not know as proxy data items of the drawing and
** writes them back after its "DwgDrawing" block.
**
** Results: 1 success; -1 bad or unreadable data, a file that cannot be written; -14 a file that
** cannot be opened for reading. The stream status always holds the same value.
*/
#pragma once
#include "db/DB_FileReadCommon.h"
#include "db/DB_RECORDS.h"
#include "inc/StructHeader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

constexpr uint32_t kContainerHeaderBytes = 120;
constexpr uint32_t kContainerTitleBytes = 100;
// Format versions (major x 100 + minor) that change what a reader finds.
constexpr int32_t kContainerMethodFromFormat = 502;  // older files store the body raw
constexpr int32_t kContainerBlocksFromFormat = 504;  // older library and export bodies have no blocks
// Compression methods of the header.
enum ContainerMethod : int16_t {
  CONTAINER_METHOD_RAW = 0,
  CONTAINER_METHOD_SUPERSEDED = 1,
  CONTAINER_METHOD_ZLIB = 2,
};

// One buffer of a body in memory, in the stream's node list.
struct StreamBuffer {
  StructHeader Header;  // STRUCTID_StreamBuffer
  uint32_t Length;      // data bytes held
  uint8_t Data[kStreamBufferSize];
};

// The six kinds of container file; the drawing model shares the export-data titles.
enum ContainerKind : int32_t {
  CONTAINER_VEHICLE_LIBRARY,
  CONTAINER_PARKING_STANDARD,
  CONTAINER_JUNCTION_STANDARD,
  CONTAINER_BOARDING_BRIDGE_LIBRARY,
  CONTAINER_EXPORT_DATA,
  CONTAINER_DWG_DRAWING,
};
struct ContainerTitles {
  const char *Current;  // what the writers put in the header
  const char *Legacy;   // what files of the former product carry
};
const ContainerTitles &GetContainerTitles(ContainerKind kind);

// Header fields.
int32_t ContainerFormatVersion(const uint8_t *header);  // major x 100 + minor, both signed bytes
uint16_t ContainerFileFlags(const uint8_t *header);
int16_t ContainerPathCount(const uint8_t *header);
int16_t ContainerMethodOf(const uint8_t *header);

// ---- Container core ---------------------------------------------------------------------------------

// Resets the stream (freeing the buffer list it holds), opens the file and reads header (120 bytes)
// and body into the stream's buffer list, installing NextReadStreamBuffer. A header whose title is
// neither currentTitle nor legacyTitle (compared when currentTitle is not empty) is tried as a JSON
// document: 1 with the document in the stream and no buffers; else -1, and *oldDatabase (when given)
// becomes 1 for a database of the pre-version-5 library format ("Standard Jet DB" at byte 4).
// *supersededCompression (when given) is cleared first and set to 1 for a method-1 body. Returns 1,
// -1 or -14 (also in the stream status). The buffers stay with the stream until FreeReadStreamBuffers.
// Sound behaviour: a raw or zlib body whose announced length cannot come from the rest of the file
// (more than its bytes raw, more than 1,032 times them in zlib chunks) is refused (-1) before it is
// read, and chunks are inflated only up to the announced length (a chunk going past it fails). A body
// announced above kBodyCheckedBeforeHeld is checked whole first and, damaged, refused before it is held.
// A body announced longer than this is first inflated through one chunk buffer and checked (length,
// XOR, sum) before any of it is held. A few thousand zlib chunks of a few dozen bytes each can announce
// gigabytes truthfully, so the file's size cannot bound what a damaged file would have the reader hold;
// the library and drawing bodies written in practice are far below this and keep a single pass.
constexpr uint32_t kBodyCheckedBeforeHeld = 64u << 20;
int32_t ReadDataFile(ReadStreamDetails *stream, uint8_t *header, const char16_t *path, int32_t *oldDatabase,
                     int32_t *supersededCompression, const char *currentTitle, const char *legacyTitle);
// What a file-kind reader knows of its bodies, for ReadKindDataFile.
struct ContainerBodyRule {
  const int32_t *KnownTypes;  // the top-level block types of the kind
  size_t KnownCount;
  bool KeepsOtherTypes;       // blocks of other types are kept (the drawing model's proxy items)
  bool HasJsonForm;           // the kind can be a JSON document
  const char *JsonKey;        // a group a JSON document of the kind always names, or null
};
// The most bytes of a block whose type the kind does not know: the writers never write one, and a
// later version's record would be a few megabytes; a longer one would be held whole only to be skipped.
constexpr uint32_t kMostSkippedBlockBytes = 64u << 20;
// ReadDataFile with the kind's titles and what its reader knows (sound behaviour beyond the stored
// format): a body of blocks (format 5.04 on) is followed block by block as it is read and ends at its
// end marker, so bytes after the marker, an end marker with a length, a block type below 0 and a block
// of an unknown type longer than kMostSkippedBlockBytes are refused (-1) as soon as they are met, also
// in the check of a large body before it is held; a file that is not a container of the kind is tried
// as JSON only when the kind has a JSON form and the text starts with the byte-order mark and names
// the kind's key. Each refusal writes its reason to the event log. Returns as ReadDataFile.
int32_t ReadKindDataFile(ReadStreamDetails *stream, uint8_t *header, const char16_t *path, int32_t *oldDatabase,
                         int32_t *supersededCompression, ContainerKind kind, const ContainerBodyRule &rule);
// A "$WT" temporary file unchanged for this long is one that a save which died left behind.
constexpr int64_t kStaleTemporaryFileSeconds = 3600;
// The one way a file is saved: write fills a new temporary file beside the file that path names
// (links followed), which is flushed to the disk and then takes that file's place, keeping its
// permission bits and owner where it can. Stale temporary files of ours in that folder (not in the
// temporary folder) go first. 1; -1, with the old file untouched and no temporary file left, when the
// target is read-only or a folder, write returns false, or the file cannot be made or put in place.
int32_t SaveFileSafely(const char16_t *path, const std::function<bool(FILE *)> &write);
// Writes the stream's body (binary: flushed, header computed, chunks compressed; JSON: the document)
// to path safely (temporary file, then rename) and frees the stream's buffers and buffer list. The
// flag word's low byte is flags. Returns the stream status: 1, or -1 with the old file untouched.
int32_t WriteDataFile(WriteStreamDetails *stream, const char16_t *path, const char *title, int32_t flags);
// Frees the buffer list of a read or write stream and clears its pointers. Returns 1.
int32_t FreeReadStreamBuffers(ReadStreamDetails *stream);
int32_t FreeWriteStreamBuffers(WriteStreamDetails *stream);

// The read stream's refill over its buffer list; -1 (window cleared) after the last node.
int32_t NextReadStreamBuffer(ReadStreamDetails *stream);
// The same for a body read once from front to back: the node left behind is freed as the next one is
// entered, so the list holds only what is still to be read.
int32_t NextReadStreamBufferOnce(ReadStreamDetails *stream);
// The write stream's flush into a new node of its buffer list; moves the length-byte positions of the
// open blocks that lie in the flushed bytes into the node's copy. Returns the status (-1 when no node
// can be made).
int32_t FlushWriteStreamBuffer(WriteStreamDetails *stream, uint32_t length);

// Blocks of a binary stream with a buffer: BeginStreamBlock writes four placeholder bytes and opens a
// block; EndStreamBlock closes the innermost one and patches its length (bytes written since its
// placeholder, least significant first); without an open block it does nothing. At most
// kStreamBlockMarkers / 4 blocks can be open: one more fails the stream (-1). Both return the status.
int32_t BeginStreamBlock(WriteStreamDetails *stream);
int32_t EndStreamBlock(WriteStreamDetails *stream);
// The long "MarkerID" (the block type) and BeginStreamBlock, only on a binary stream whose status is 1.
int32_t BeginMarkedStreamBlock(WriteStreamDetails *stream, int32_t type);
// Reads and drops count chars "Byte" while the status is 1 (a buffered stream a window at a time).
// Returns the status.
int32_t SkipStreamBytes(ReadStreamDetails *stream, uint32_t count);
// Adds count bytes (each unsigned) to *sum and XORs them into *xorValue (optional). Returns count.
int32_t AddBytesToChecksum(const uint8_t *bytes, uint32_t count, uint32_t *sum, uint32_t *xorValue);
// The file name of path without folder and extension, at most length - 1 characters, into destination.
// An empty path, a null destination or a length below 1 leave the destination untouched. Returns 1, or
// -1 when nothing was written.
int32_t GetFileNameFromPath(const char16_t *path, char16_t *destination, int32_t length);

// Bytes of the body not read yet (the current window and the nodes after it).
uint64_t StreamBytesRemaining(const ReadStreamDetails *stream);

// ---- Block walk -------------------------------------------------------------------------------------

// A handler of one block type: reads the block's record from the stream. Returns the status.
typedef int32_t (*ContainerBlockReader)(ReadStreamDetails *stream, int32_t type, uint32_t length, void *context);
struct ContainerBlockHandler {
  int32_t Type;
  ContainerBlockReader Read;
};
// The block loop: reads "BlockType" and "BlockLength" and, until type 0, hands each block to its
// handler, or to other (when given) for a type without one, or skips it by its length. A block longer
// than the rest of the body fails at once (-1). Sound behaviour, in the binary form: a type below 0, a
// record that does not take exactly its block's length, an end marker with a length and bytes after
// the end marker fail too (-1, the reason in the event log). Returns the status.
int32_t ReadContainerBlocks(ReadStreamDetails *stream, const ContainerBlockHandler *handlers, size_t handlerCount,
                            ContainerBlockReader other, void *context);
// Reads length bytes of a block into *bytes (bounded by the rest of the body). Returns the status.
int32_t ReadStreamBlockBytes(ReadStreamDetails *stream, uint32_t length, std::vector<uint8_t> *bytes);
// Writes one block of raw bytes: "MarkerID", the length and the bytes. Returns the status.
int32_t WriteRawStreamBlock(WriteStreamDetails *stream, int32_t type, const uint8_t *bytes, uint32_t length);

// One top-level block with its content bytes.
struct ContainerBlock {
  int32_t Type;
  std::vector<uint8_t> Bytes;
};
// Reads a container of kind (either of its titles) as its top-level blocks; header (optional, 120
// bytes) receives the header. Returns the status.
int32_t ReadContainerFile(const char16_t *path, ContainerKind kind, uint8_t *header, std::vector<ContainerBlock> *blocks);
// Writes blocks as a container of kind with the flag word's low byte flags. Returns the status.
int32_t WriteContainerFile(const char16_t *path, ContainerKind kind, int32_t flags,
                           const std::vector<ContainerBlock> &blocks);

// ---- Vehicle library files ----------------------------------------------------------------------------

// Reads a vehicle library file into a new pool library (kind -1) handed out through *library even when
// reading it failed (the caller closes it; null when none was made). *oldDatabase and
// *supersededCompression (optional) are cleared and then raised as ReadDataFile raises them. readMode
// is handed on to the record reader (the library body reads every record in one way). Returns the
// status. DB slot 8704.
int32_t ReadInVehicleLibrary(const char16_t *path, int32_t readMode, int32_t *oldDatabase,
                             int32_t *supersededCompression, LibraryFileDetails **library);
// Writes the library as block 100 "Library" of a vehicle-library container to path, with the
// library's file flag word. Returns the status. DB slot 8712.
int32_t WriteOutVehicleLibrary(LibraryFileDetails *library, const char16_t *path);

// The host drawing that the object-enabler layer reports as current while it is set (block offset
// 52184). Both return 1. DB slots 8768 and 8776.
int32_t LockCurrentCADDwgDatabasePtr(void *database);
int32_t FreeCurrentCADDwgDatabasePtr();

// ---- Parking standards files -------------------------------------------------------------------------

struct ParkingLayoutStandardFile;

// Reads a parking standards file (container or JSON) into a new file of its own (not a pool), handed
// out through *file even when reading it failed (the caller drops it; null when none was made). On
// success text 10458 names the file on the host text channel and the path is stored in the record.
// *supersededCompression (optional) is raised as ReadDataFile raises it. readMode is handed on to the
// body reader. Returns the status. DB slot 8720.
int32_t ReadInParkingStandard(const char16_t *path, int32_t readMode, int32_t *supersededCompression,
                              ParkingLayoutStandardFile **file);
// Writes the file as block 1250 "ParkingStandard" of a parking-standards container to path, or as a
// JSON document when jsonUnits is not 0. Returns the status. DB slot 8728.
int32_t WriteOutParkingStandard(ParkingLayoutStandardFile *file, const char16_t *path, uint32_t jsonUnits);

// ---- Boarding-bridge library files ------------------------------------------------------------------------

struct BoardingBridgeLibraryFile;

// Reads a boarding-bridge library (container only) into a new library of its own (in the open bridge
// files), handed out through *file even when reading it failed (the caller drops it; null when none was
// made). On success text 10705 names the library on the host text channel and the path is stored in the
// record. *supersededCompression (optional) is raised as ReadDataFile raises it. readMode is handed on to
// the body reader. Returns the status. DB slot 8736.
int32_t ReadInBoardingBridgeLibrary(const char16_t *path, int32_t readMode, int32_t *supersededCompression,
                                    BoardingBridgeLibraryFile **file);
// Writes the library as block 1400 "PBBFile" of a boarding-bridge library container to path. Returns the
// status. DB slot 8744.
int32_t WriteOutBoardingBridgeLibrary(BoardingBridgeLibraryFile *file, const char16_t *path);

// ---- Export data and drawing-model files ------------------------------------------------------------------

struct DrawingSettings;
struct DwgEntityDrawing;

// Writes settings (null: the current drawing's) and every path of its drawing that is not erased as an
// export-data file: block 500 "DrawingSettings" (settingsWriteMode non-zero leaves out the animations),
// then block 203 "Path" per path, block 1100 "Row" per parking row and block 1420 "AirportStand" per
// airport stand and block 1500 (roundabout) or 1506 (intersection) per junction, the long "Type" and then
// "Junction", in the drawing's order; JSON (arrays "PathHeader", "ParkingRowDetails", "AirportStand",
// "Roundabout" and "Intersection") when jsonUnits is not 0. Distances are written as they are
// (useUnitFactor is kept for the callers).
// Returns the status. DB slot 8784.
int32_t WriteOutExportedData(DrawingSettings *settings, const char16_t *path, int32_t useUnitFactor,
                             int32_t settingsWriteMode, uint32_t jsonUnits);
// Reads an export-data file (container or JSON) into settings (null: the current drawing's): with
// readSettings the settings record (settingsReadMode non-zero: the data come from a settings file), and
// then, unless keepPool, a fresh empty vehicle pool; with readPaths every path, made in the settings'
// drawing and inserted there; with readParkingRows every parking row and with readAirportStands every
// airport stand, and with readJunctions every junction (its "Type", then a junction of that type made
// with CreateJunction), the same way (one whose read fails is dropped again). Returns the status. DB slot
// 8792.
int32_t ReadInExportedData(DrawingSettings *settings, const char16_t *path, int32_t *supersededCompression,
                           int32_t useUnitFactor, int32_t settingsReadMode, int32_t readSettings, int32_t keepPool,
                           int32_t readPaths, int32_t readParkingRows, int32_t readJunctions,
                           int32_t readAirportStands);
// Writes a drawing-model file: block 800 "DwgDrawing", every proxy data item of the drawing ("DataType",
// "DataLength", its bytes) and, when the drawing has a settings record (found, never made), block 500
// "DwgSettings". Returns the status. DB slot 8808.
int32_t WriteOutDwgEntityDrawing(DwgEntityDrawing *drawing, const char16_t *path);
// Reads a drawing-model file into drawing: block 800 into the drawing, 500 into the drawing's settings
// record (made when the drawing holds none, with the file's path and name), 203 into a path of the
// drawing; any other block becomes a proxy data item. The drawing is the current CAD drawing meanwhile.
// Returns the status. DB slot 8800.
int32_t ReadInDwgEntityDrawing(DwgEntityDrawing *drawing, int32_t *supersededCompression, const char16_t *path);
