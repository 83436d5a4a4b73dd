/*
** The file container (see DB_FILER.h): reading and writing the header and the chunked body, the
** StreamBuffer list behind the stream's refill and flush, blocks with their patched lengths, the block
** walk, and the file kinds: vehicle libraries, parking standards, export data and drawing-model files.
**
** Blocks: the four length bytes of an open block are remembered as pointers in the write stream's
** marker table, four per open block (innermost last). When the write buffer is flushed, the pointers
** into the flushed bytes move to the same places in the node's copy, so a block whose length bytes
** straddle a flush is still patched. The length is worked out from where the last length byte lies:
** the bytes after it in its node (or in the live buffer), plus every node after that one.
*/
#include "db/DB_FILER.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "db/DB_DBFILE.h"
#include "db/DB_FileReadBridges.h"
#include "db/DB_FileReadDwg.h"
#include "db/DB_FileReadJson.h"
#include "db/DB_FileReadJunctions.h"
#include "db/DB_FileReadParking.h"
#include "db/DB_FileReadPaths.h"
#include "db/DB_FileReadSettings.h"
#include "db/DB_FileReadLibrary.h"
#include "db/DB_MAIN.h"
#include "drv/DRV_PATH.h"
#include "dwg/DWG_DWGENTS.h"
#include "general/GEN_FILES.h"
#include "pbb/PBB_MEMORY.h"
#include "prk/PRK_MEMORY.h"
#include "prk/PRK_STANDARDS.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinHeap.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline bool Ok(int32_t status) { return status == STREAM_OK; }

// A read that found none of its kind's records: the reason to the event log, and -1.
int32_t NothingRead(ReadStreamDetails *stream, const char16_t *what) {
  EventLog(__FILE__, __LINE__, what, nullptr, nullptr, nullptr);
  return stream->Status = STREAM_Error;
}

// Every kind's titles; \n is one line-feed byte.
const ContainerTitles kContainerTitles[] = {
    {"Korvenet Pelorin Vehicle Library File.\n Korvenet, Inc.",
     "Ostrane Vehicle Library File.\n Melbrin Computing Services Ltd."},
    {"Korvenet Pelorin Parking Standard File.\n Korvenet, Inc.",
     "Ostrane Parking Standard File.\n Melbrin Computing Services Ltd."},
    {"Korvenet Pelorin Junction Standard File.\n Korvenet, Inc.",
     "Ostrane Junction Standard File.\n Melbrin Computing Services Ltd."},
    {"Korvenet Pelorin Boarding Bridge Library File.\n Korvenet, Inc.",
     "Ostrane Boarding Bridge Library File.\n Melbrin Computing Services Ltd."},
    {"Korvenet Pelorin Export Data File.\n Korvenet, Inc.",
     "Ostrane Export Data File.\n Melbrin Computing Services Ltd."},
    {"Korvenet Pelorin Export Data File.\n Korvenet, Inc.",
     "Ostrane Export Data File.\n Melbrin Computing Services Ltd."},
};

// The format version this release writes: 18.1, build 47.
constexpr uint8_t kFormatVersionBytes[4] = {18, 1, 47, 0};
constexpr int32_t kVehicleLibraryBlock = STRUCTID_LibraryFileDetails;  // 100
constexpr uint32_t kProgressOffset = 66872;  // block field: a file read reports progress when set
constexpr int32_t kProgressEvery = 32;       // buffers between progress steps
constexpr int32_t kMarkersPerBlock = 4;

// Header offsets.
constexpr size_t kFlagsAt = 104, kPathCountAt = 106, kXorAt = 108, kMethodAt = 110, kSumAt = 112, kLengthAt = 116;
constexpr size_t kJetSignatureAt = 4;
constexpr char kJetSignature[] = "Standard Jet DB";

void PutLE(uint8_t *at, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) at[i] = uint8_t(value >> (8 * i));
}
uint32_t GetLE(const uint8_t *at, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value |= uint32_t(at[i]) << (8 * i);
  return value;
}

// The header title equals title byte for byte up to its terminating zero (within the 100 bytes).
bool TitleMatches(const uint8_t *header, const char *title) {
  if (!title) return false;
  const size_t length = std::strlen(title);
  if (length >= kContainerTitleBytes) return false;
  return std::memcmp(header, title, length) == 0 && header[length] == 0;
}

bool IsJetDatabase(const uint8_t *header) {
  for (size_t i = 0; i + 1 < sizeof kJetSignature; ++i)
    if (WCharToUpper(char16_t(header[kJetSignatureAt + i])) != WCharToUpper(char16_t(kJetSignature[i]))) return false;
  return true;
}

StreamBuffer *NewStreamBuffer() {
  // AllocateMemory clears the whole record, the data bytes too, although they are always written before
  // they are read.
  return static_cast<StreamBuffer *>(ALLOCATE_RECORD(STRUCTID_StreamBuffer, int32_t(sizeof(StreamBuffer))));
}

void FreeBufferList(StreamBuffer **first, StreamBuffer **last) {
  StreamBuffer *node = *first;
  while (node) {
    StreamBuffer *next = NextRecord(node);
    RELEASE_RECORD(node);
    node = next;
  }
  *first = *last = nullptr;
}

struct BodyChecksum {
  uint8_t Xor = 0;
  uint32_t Sum = 0;
  uint64_t Length = 0;
};
// Adds a node's bytes. The sum of bytes taken as signed is the sum of (byte XOR 0x80) taken as
// unsigned, less 128 for every byte; with SSE2 both it and the XOR go sixteen bytes at a step (the
// checksums are a pass over every body byte, as long as the inflating itself without it).
void AddNodeToChecksum(const StreamBuffer *node, BodyChecksum *c) {
  const uint8_t *data = node->Data;
  const uint32_t length = node->Length;
  uint32_t i = 0;
  uint8_t x = 0;
  int64_t sum = 0;
#if defined(__SSE2__)
  const __m128i flip = _mm_set1_epi8(char(0x80)), zero = _mm_setzero_si128();
  __m128i xors = zero, sums = zero;
  for (; i + 16 <= length; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
    xors = _mm_xor_si128(xors, v);
    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_xor_si128(v, flip), zero));
  }
  alignas(16) uint8_t xorBytes[16];
  alignas(16) uint64_t sumWords[2];
  _mm_store_si128(reinterpret_cast<__m128i *>(xorBytes), xors);
  _mm_store_si128(reinterpret_cast<__m128i *>(sumWords), sums);
  for (uint8_t byte : xorBytes) x ^= byte;
  sum = int64_t(sumWords[0] + sumWords[1]) - 128 * int64_t(i);
#endif
  for (; i < length; ++i) {
    x ^= data[i];
    sum += int8_t(data[i]);
  }
  c->Xor ^= x;
  c->Sum += uint32_t(sum);
  c->Length += length;
}
BodyChecksum ChecksumOf(StreamBuffer *first) {
  BodyChecksum c;
  for (StreamBuffer *node = first; node; node = NextRecord(node)) AddNodeToChecksum(node, &c);
  return c;
}

// Inflates the zlib chunks of one body with one stream state, reset for each chunk, so that reading a
// body allocates nothing per chunk. A chunk succeeds when it is a whole zlib stream restoring at most
// the room given (as uncompress would take it).
class ChunkInflater {
 public:
  ChunkInflater() { ready_ = inflateInit(&z_) == Z_OK; }
  ~ChunkInflater() {
    if (ready_) inflateEnd(&z_);
  }
  ChunkInflater(const ChunkInflater &) = delete;
  ChunkInflater &operator=(const ChunkInflater &) = delete;
  bool Inflate(const uint8_t *in, uint32_t inLength, uint8_t *out, uint32_t *room) {
    if (!ready_ || inflateReset(&z_) != Z_OK) return false;
    z_.next_in = const_cast<Bytef *>(in);
    z_.avail_in = inLength;
    z_.next_out = out;
    z_.avail_out = *room;
    if (inflate(&z_, Z_FINISH) != Z_STREAM_END) return false;
    *room -= z_.avail_out;
    return true;
  }

 private:
  z_stream z_{};
  bool ready_ = false;
};

// Follows the top-level blocks of a body as its bytes come in: each block's eight-byte head (type,
// length) and then its length in bytes, until the end marker (type 0, length 0). The body ends there:
// a byte after it is damage (zero padding that the checksums cannot see), so a reader that feeds the
// scan stops at the end marker instead of holding whatever follows it. A negative type is no record
// type, an end marker with a length is damaged, and a block of a type the kind does not know (and does
// not keep) may be at most kMostSkippedBlockBytes long: it would be held whole only to be thrown away.
class TopLevelBlockScan {
 public:
  explicit TopLevelBlockScan(const ContainerBodyRule *rule) : rule_(rule) {}
  // False, with the fault in Fault(), once the bytes seen so far are not a sound run of blocks.
  bool Add(const uint8_t *bytes, uint32_t count) {
    while (count > 0 && !fault_) {
      if (ended_) {
        fault_ = u"Container body: bytes after the end marker";
        break;
      }
      if (skip_ > 0) {
        const uint32_t take = uint32_t(std::min<uint64_t>(skip_, count));
        skip_ -= take;
        bytes += take;
        count -= take;
        continue;
      }
      head_[have_++] = *bytes++;
      --count;
      if (have_ < 8) continue;
      have_ = 0;
      const int32_t type = int32_t(GetLE(head_, 4));
      const uint32_t length = GetLE(head_ + 4, 4);
      if (type == 0) {
        if (length != 0) fault_ = u"Container body: end marker with a length";
        ended_ = true;
      } else if (type < 0) {
        fault_ = u"Container body: a block type below 0 is no record type";
      } else if (!Known(type) && length > kMostSkippedBlockBytes) {
        fault_ = u"Container body: a block of a type this file kind does not know is too long to skip";
      }
      skip_ = length;
    }
    return !fault_;
  }
  const char16_t *Fault() const { return fault_; }

 private:
  bool Known(int32_t type) const {
    if (rule_->KeepsOtherTypes) return true;
    for (size_t i = 0; i < rule_->KnownCount; ++i)
      if (rule_->KnownTypes[i] == type) return true;
    return false;
  }
  const ContainerBodyRule *rule_;
  uint8_t head_[8] = {};
  int have_ = 0;
  uint64_t skip_ = 0;
  bool ended_ = false;
  const char16_t *fault_ = nullptr;
};

// Reads a body chunk by chunk into the stream's nodes, or, without a stream, only through one reusable
// chunk buffer for its checksum (nothing of the body is held). With a scan, reading stops at the first
// chunk the scan refuses. Returns the status.
int32_t ReadBody(FILE *file, ReadStreamDetails *stream, int16_t method, uint32_t announcedLength,
                 int32_t *supersededCompression, BodyChecksum *checksum, TopLevelBlockScan *scan) {
  std::vector<uint8_t> packed(method != CONTAINER_METHOD_RAW ? kStreamBufferSize : 0);
  ChunkInflater inflater;
  StreamBuffer *scratch = stream ? nullptr : NewStreamBuffer();
  if (!stream && !scratch) return STREAM_Error;
  // The node the next chunk goes into: a new one of the stream's, else the scratch buffer.
  auto take = [&]() { return stream ? NewStreamBuffer() : scratch; };
  auto give = [&](StreamBuffer *node) {
    if (stream) RELEASE_RECORD(node);
  };
  int32_t status = STREAM_OK;
  uint64_t total = 0;
  for (;;) {
    uint32_t obtained = 0;
    StreamBuffer *node = nullptr;
    if (method != CONTAINER_METHOD_RAW) {
      uint8_t word[2];
      const size_t got = std::fread(word, 1, 2, file);
      if (got == 0) break;  // the end of the file
      if (got < 2) {
        status = STREAM_Error;
        break;
      }
      // Bit 15 is not part of the length; a length above the chunk size is a damaged file.
      const uint32_t length = GetLE(word, 2) & 0x7FFF;
      if (length > kStreamBufferSize) {
        status = STREAM_Error;
        break;
      }
      const uint32_t read = uint32_t(std::fread(packed.data(), 1, length, file));
      node = take();
      if (!node) {
        status = STREAM_Error;
        break;
      }
      // Inflating stops at the announced length: a chunk that would go past it fails here, before the
      // body grows beyond what the header promised.
      uint32_t room = uint32_t(std::min<uint64_t>(kStreamBufferSize, announcedLength - total));
      const bool inflated = method == CONTAINER_METHOD_ZLIB
                                ? inflater.Inflate(packed.data(), read, node->Data, &room)
                                : DecompressMemory(method, packed.data(), read, node->Data, &room) == 1;
      if (!inflated) {
        give(node);
        if (method == CONTAINER_METHOD_SUPERSEDED && supersededCompression) *supersededCompression = 1;
        status = STREAM_Error;
        break;
      }
      obtained = room;
    } else {
      node = take();
      if (!node) {
        status = STREAM_Error;
        break;
      }
      obtained = uint32_t(std::fread(node->Data, 1, kStreamBufferSize, file));
      if (obtained == 0) {
        give(node);
        break;
      }
    }
    node->Length = obtained;
    AddNodeToChecksum(node, checksum);  // while the bytes are still in the cache
    if (scan && !scan->Add(node->Data, obtained)) {
      give(node);
      status = STREAM_Error;
      break;
    }
    if (stream) {
      AddToList(node, &stream->FirstBuffer, &stream->LastBuffer);
      ++stream->BufferCount;
    }
    total += obtained;
    if (total > announcedLength) {
      status = STREAM_Error;
      break;
    }
    if (obtained < kStreamBufferSize) break;
  }
  if (scratch) RELEASE_RECORD(scratch);
  return status;
}

// Whether a body read whole has the length and checksums its header announces.
bool BodyMatchesHeader(const BodyChecksum &c, const uint8_t *header, uint32_t announcedLength) {
  return c.Xor == header[kXorAt] && c.Sum == GetLE(header + kSumAt, 4) && c.Length == announcedLength;
}

// Whether a body of the announced length can come from the rest of the file: a raw body is that many
// bytes, and zlib restores at most kMostInflation bytes from each stored byte. A header that announces
// more is damaged, and is refused before anything is read or inflated (it could otherwise have the
// reader hold gigabytes before the checksums find the fault). Other methods are left to their reader.
bool BodyLengthFitsFile(FILE *file, int16_t method, uint32_t announcedLength) {
  constexpr uint64_t kMostInflation = 1032;
  if (method != CONTAINER_METHOD_RAW && method != CONTAINER_METHOD_ZLIB) return true;
  const long start = std::ftell(file);
  if (start < 0 || std::fseek(file, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file);
  if (end < start || std::fseek(file, start, SEEK_SET) != 0) return false;
  const uint64_t stored = uint64_t(end - start);
  return announcedLength <= (method == CONTAINER_METHOD_RAW ? stored : stored * kMostInflation);
}

// The room zlib may need for one chunk.
uint32_t ChunkCompressBound() { return uint32_t(compressBound(kStreamBufferSize)); }

// Writes the header and the body to an open file: zlib chunks, or the raw body when raw is set.
// Sets *tooBig when a chunk does not compress below the chunk size. True when all was written.
bool WriteBody(FILE *file, uint8_t *header, StreamBuffer *first, bool raw, bool *tooBig) {
  PutLE(header + kMethodAt, raw ? CONTAINER_METHOD_RAW : CONTAINER_METHOD_ZLIB, 2);
  if (std::fwrite(header, 1, kContainerHeaderBytes, file) != kContainerHeaderBytes) return false;
  std::vector<uint8_t> packed(raw ? 0 : 2 + ChunkCompressBound());
  for (StreamBuffer *node = first; node; node = NextRecord(node)) {
    if (node->Length == 0) continue;
    if (raw) {
      if (std::fwrite(node->Data, 1, node->Length, file) != node->Length) return false;
      continue;
    }
    uint32_t length = uint32_t(packed.size() - 2);
    if (CompressMemory(CONTAINER_METHOD_ZLIB, node->Data, node->Length, packed.data() + 2, &length) != 1)
      return false;
    if (length > kStreamBufferSize) {
      *tooBig = true;
      return false;
    }
    PutLE(packed.data(), length, 2);
    if (std::fwrite(packed.data(), 1, length + 2, file) != length + 2) return false;
  }
  return true;
}

}  // namespace

const ContainerTitles &GetContainerTitles(ContainerKind kind) {
  const size_t index = size_t(kind) < std::size(kContainerTitles) ? size_t(kind) : 0;
  return kContainerTitles[index];
}

int32_t ContainerFormatVersion(const uint8_t *header) {
  return int32_t(int8_t(header[100])) * 100 + int32_t(int8_t(header[101]));
}
uint16_t ContainerFileFlags(const uint8_t *header) { return uint16_t(GetLE(header + kFlagsAt, 2)); }
int16_t ContainerPathCount(const uint8_t *header) { return int16_t(GetLE(header + kPathCountAt, 2)); }
int16_t ContainerMethodOf(const uint8_t *header) { return int16_t(GetLE(header + kMethodAt, 2)); }

// ---- Container core ---------------------------------------------------------------------------------

int32_t FreeReadStreamBuffers(ReadStreamDetails *stream) {
  if (!stream) return 1;
  FreeBufferList(&stream->FirstBuffer, &stream->LastBuffer);
  stream->CurrentBuffer = nullptr;
  stream->WindowStart = stream->ReadPosition = stream->WindowEnd = nullptr;
  return 1;
}

int32_t FreeWriteStreamBuffers(WriteStreamDetails *stream) {
  if (!stream) return 1;
  FreeBufferList(&stream->FirstBuffer, &stream->LastBuffer);
  return 1;
}

namespace {

// Whether the file, a JSON text, can be a document of its kind: it begins with the byte-order mark
// that every JSON file of the system carries (without it the stream layer refuses the document anyway)
// and names the kind's group somewhere, as "key". Read in pieces, so that a large text of another kind
// is refused without being parsed (a parse holds many times the text).
bool JsonTextNamesKey(const char16_t *path, const char *key) {
  FILE *file = _wfopen(path, u"rb");
  if (!file) return false;
  const std::string quoted = std::string("\"") + key + "\"";
  std::vector<char> piece(65536 + quoted.size());
  size_t kept = 0;
  bool first = true, found = false;
  for (;;) {
    const size_t got = std::fread(piece.data() + kept, 1, piece.size() - kept, file);
    if (got == 0) break;
    const size_t held = kept + got;
    if (first) {
      first = false;
      if (held < 3 || std::memcmp(piece.data(), "\xEF\xBB\xBF", 3) != 0) break;
    }
    if (std::search(piece.begin(), piece.begin() + std::ptrdiff_t(held), quoted.begin(), quoted.end()) !=
        piece.begin() + std::ptrdiff_t(held)) {
      found = true;
      break;
    }
    kept = std::min(held, quoted.size() - 1);
    std::memmove(piece.data(), piece.data() + held - kept, kept);
  }
  std::fclose(file);
  return found;
}

int32_t ReadDataFileOfRule(ReadStreamDetails *stream, uint8_t *header, const char16_t *path, int32_t *oldDatabase,
                           int32_t *supersededCompression, const char *currentTitle, const char *legacyTitle,
                           const ContainerBodyRule *rule) {
  if (supersededCompression) *supersededCompression = 0;
  std::memset(header, 0, kContainerHeaderBytes);
  FreeReadStreamBuffers(stream);
  *stream = ReadStreamDetails{};
  stream->Refill = NextReadStreamBuffer;
  stream->Status = STREAM_OK;

  FILE *file = path && path[0] ? _wfopen(path, u"rb") : nullptr;
  if (!file) return stream->Status = -14;
  if (std::fread(header, 1, kContainerHeaderBytes, file) != kContainerHeaderBytes) {
    std::fclose(file);
    return stream->Status = STREAM_Error;
  }
  if (currentTitle && currentTitle[0] && !TitleMatches(header, currentTitle) &&
      !(legacyTitle && legacyTitle[0] && TitleMatches(header, legacyTitle))) {
    std::fclose(file);
    // Sound behaviour: a kind without a JSON form, or a text that does not name the kind's group, is
    // refused without parsing it whole.
    const bool mayBeJson = !rule || (rule->HasJsonForm && (!rule->JsonKey || JsonTextNamesKey(path, rule->JsonKey)));
    if (mayBeJson && stream->JsonRoot.FromJsonFile(path)) return stream->Status = STREAM_OK;
    if (oldDatabase && IsJetDatabase(header)) *oldDatabase = 1;
    if (rule && !mayBeJson) EventLog(__FILE__, __LINE__, u"File is not of this kind", path, nullptr, nullptr);
    return stream->Status = STREAM_Error;
  }
  const int16_t method =
      ContainerFormatVersion(header) < kContainerMethodFromFormat ? int16_t(CONTAINER_METHOD_RAW) : ContainerMethodOf(header);
  const uint32_t announced = GetLE(header + kLengthAt, 4);
  if (!BodyLengthFitsFile(file, method, announced)) {
    std::fclose(file);
    return stream->Status = STREAM_Error;
  }
  // A body of blocks is scanned as it is read: it ends at its end marker (see TopLevelBlockScan).
  std::optional<TopLevelBlockScan> prescan, scan;
  if (rule && ContainerFormatVersion(header) >= kContainerBlocksFromFormat) {
    prescan.emplace(rule);
    scan.emplace(rule);
  }
  // A large body is checked whole before any of it is held: a damaged file refused by its checksums
  // never costs the memory its header announces. The check inflates the body a second time, which only
  // large bodies pay.
  if (announced > kBodyCheckedBeforeHeld) {
    const long start = std::ftell(file);
    BodyChecksum whole;
    const bool read =
        start >= 0 && Ok(ReadBody(file, nullptr, method, announced, supersededCompression, &whole, prescan ? &*prescan : nullptr));
    if (!read || !BodyMatchesHeader(whole, header, announced) || std::fseek(file, start, SEEK_SET) != 0) {
      if (prescan && prescan->Fault()) EventLog(__FILE__, __LINE__, prescan->Fault(), path, nullptr, nullptr);
      std::fclose(file);
      return stream->Status = STREAM_Error;
    }
  }
  BodyChecksum c;
  int32_t status = ReadBody(file, stream, method, announced, supersededCompression, &c, scan ? &*scan : nullptr);
  if (scan && scan->Fault()) EventLog(__FILE__, __LINE__, scan->Fault(), path, nullptr, nullptr);
  std::fclose(file);
  if (Ok(status) && (!stream->FirstBuffer || !BodyMatchesHeader(c, header, announced))) status = STREAM_Error;
  if (!Ok(status)) FreeReadStreamBuffers(stream);
  return stream->Status = status;
}

}  // namespace

int32_t ReadDataFile(ReadStreamDetails *stream, uint8_t *header, const char16_t *path, int32_t *oldDatabase,
                     int32_t *supersededCompression, const char *currentTitle, const char *legacyTitle) {
  return ReadDataFileOfRule(stream, header, path, oldDatabase, supersededCompression, currentTitle, legacyTitle,
                            nullptr);
}

int32_t ReadKindDataFile(ReadStreamDetails *stream, uint8_t *header, const char16_t *path, int32_t *oldDatabase,
                         int32_t *supersededCompression, ContainerKind kind, const ContainerBodyRule &rule) {
  const ContainerTitles &titles = GetContainerTitles(kind);
  return ReadDataFileOfRule(stream, header, path, oldDatabase, supersededCompression, titles.Current, titles.Legacy,
                            &rule);
}

int32_t NextReadStreamBuffer(ReadStreamDetails *stream) {
  if (!Ok(stream->Status)) return stream->Status;
  stream->CurrentBuffer = stream->CurrentBuffer ? NextRecord(stream->CurrentBuffer) : stream->FirstBuffer;
  StreamBuffer *node = stream->CurrentBuffer;
  if (!node) {
    stream->WindowStart = stream->ReadPosition = stream->WindowEnd = nullptr;
    return stream->Status = STREAM_Error;
  }
  GlobalVariables *gv = DBGlobals();
  if (stream->BufferCount > 0 && gv && GVInt32(gv, kProgressOffset)) {
    ++stream->BufferProgress;
    if (stream->BufferProgress % kProgressEvery == 1)
      UpdatePleaseWaitDialog(int32_t(10 + int64_t(30) * stream->BufferProgress / stream->BufferCount));
  }
  stream->WindowStart = stream->ReadPosition = node->Data;
  stream->WindowEnd = node->Data + node->Length;
  return stream->Status;
}

int32_t NextReadStreamBufferOnce(ReadStreamDetails *stream) {
  StreamBuffer *done = stream->CurrentBuffer;
  const int32_t status = NextReadStreamBuffer(stream);
  if (done && done != stream->CurrentBuffer) {
    RemoveFromList(done);
    RELEASE_RECORD(done);
  }
  return status;
}

int32_t FlushWriteStreamBuffer(WriteStreamDetails *stream, uint32_t length) {
  StreamBuffer *node = NewStreamBuffer();
  if (!node) return stream->Status = STREAM_Error;
  if (length > kStreamBufferSize) length = kStreamBufferSize;
  std::memcpy(node->Data, stream->BufferStart, length);
  node->Length = length;
  AddToList(node, &stream->FirstBuffer, &stream->LastBuffer);
  const uint8_t *from = stream->BufferStart, *to = stream->BufferStart + length;
  for (int32_t i = 0; i < stream->BlockMarkerCount * kMarkersPerBlock; ++i) {
    uint8_t *&marker = stream->BlockMarkers[i];
    if (marker && marker >= from && marker < to) marker = node->Data + (marker - from);
  }
  return stream->Status;
}

namespace {

constexpr const char16_t *kTemporaryPrefix = u"$WT";

// A name GetTempFileNameW gives with our prefix: "$WT", one to four hex digits, ".TMP" (without case).
bool IsOurTemporaryName(const char16_t *name) {
  const std::u16string text = name;
  if (text.size() < 8 || text.size() > 11 || WStrNICmp(text.c_str(), kTemporaryPrefix, 3) != 0 ||
      WStrICmp(text.c_str() + text.size() - 4, u".TMP") != 0)
    return false;
  for (size_t i = 3; i < text.size() - 4; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i] < 128 ? text[i] : 0))) return false;
  return true;
}

// The folder with one trailing "/" and "\" read as "/", links followed, for comparing two folders.
std::u16string ComparableFolder(const std::u16string &folder) {
  std::u16string text = PlatformFinalPath(folder.empty() ? u"." : folder.c_str());
  std::replace(text.begin(), text.end(), u'\\', u'/');
  while (text.size() > 1 && text.back() == u'/') text.pop_back();
  return text;
}

uint64_t FileTimeValue(const FILETIME &t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// Removes the temporary files that saves which died left in folder: only names of our own making,
// only plain files, only those unchanged for kStaleTemporaryFileSeconds. A save in progress (here or
// in another process) writes its file within seconds of making it and renames it at once, so it is
// never that old. The temporary folder is left alone: the engine keeps its own live temporary
// libraries there under the same kind of name.
void RemoveStaleTemporaryFiles(const std::u16string &folder) {
  char16_t temporaryFolder[MAX_PATH];
  if (GetTempPathW(MAX_PATH, temporaryFolder) && ComparableFolder(temporaryFolder) == ComparableFolder(folder)) return;
  SYSTEMTIME now{};
  GetSystemTime(&now);
  FILETIME nowTime{};
  if (!SystemTimeToFileTime(&now, &nowTime)) return;
  const uint64_t staleBefore = FileTimeValue(nowTime) - uint64_t(kStaleTemporaryFileSeconds) * 10000000ULL;
  WIN32_FIND_DATAW found;
  const std::u16string pattern = folder + kTemporaryPrefix + u"*.TMP";
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!IsOurTemporaryName(found.cFileName) || FileTimeValue(found.ftLastWriteTime) >= staleBefore) continue;
    DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

}  // namespace

int32_t SaveFileSafely(const char16_t *path, const std::function<bool(FILE *)> &write) {
  if (!path || !path[0]) return STREAM_Error;
  // A link is saved through: the file it names is replaced and the link stays.
  const std::u16string target = PlatformFinalPath(path);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) return STREAM_Error;
  char16_t folder[MAX_PATH];
  FolderOfPath(target.c_str(), folder, MAX_PATH);
  RemoveStaleTemporaryFiles(folder);
  char16_t temporary[MAX_PATH];
  if (!GetTempFileNameW(folder, kTemporaryPrefix, 0, temporary)) return STREAM_Error;
  FILE *file = _wfopen(temporary, u"wb");
  bool written = file && write(file);
  if (file) {
    if (PlatformCommitFile(file) != 0) written = false;
    if (std::fclose(file) != 0) written = false;
  }
  if (written) {
    written = exists ? ReplaceFileW(target.c_str(), temporary, nullptr, 0, nullptr, nullptr)
                     : MoveFileExW(temporary, target.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  if (!written) DeleteFileW(temporary);
  return written ? STREAM_OK : STREAM_Error;
}

int32_t WriteDataFile(WriteStreamDetails *stream, const char16_t *path, const char *title, int32_t flags) {
  if (stream->IsJson) {
    int32_t status = stream->Status;
    if (Ok(status)) {
      // The document text once, into the one temporary file of the save.
      std::ostringstream text;
      const bool made = stream->JsonRoot.ToJson(text, "\t", "\r", 6);
      const std::string bytes = "\xEF\xBB\xBF" + text.str();
      status = made ? SaveFileSafely(path, [&](FILE *file) {
        return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
      }) : STREAM_Error;
    }
    FreeWriteStreamToBuffer(stream);
    FreeWriteStreamBuffers(stream);
    return stream->Status = status;
  }

  uint8_t header[kContainerHeaderBytes] = {};
  const size_t titleLength = title ? std::min(std::strlen(title), size_t(kContainerTitleBytes - 1)) : 0;
  if (titleLength) std::memcpy(header, title, titleLength);
  std::memcpy(header + 100, kFormatVersionBytes, 4);
  header[kFlagsAt] = uint8_t(flags);

  // The end of the body: a block header of type 0 and length 0.
  WriteLongToStream(stream, u"0", 0);
  WriteLongToStream(stream, u"0", 0);
  if (!Ok(stream->Status)) {
    FreeWriteStreamToBuffer(stream);
    FreeWriteStreamBuffers(stream);
    return stream->Status;
  }
  FreeWriteStreamToBuffer(stream);
  if (!Ok(stream->Status)) {
    FreeWriteStreamBuffers(stream);
    return stream->Status;
  }
  const BodyChecksum c = ChecksumOf(stream->FirstBuffer);
  header[kXorAt] = c.Xor;
  PutLE(header + kSumAt, c.Sum, 4);
  PutLE(header + kLengthAt, uint32_t(c.Length), 4);

  const int32_t status = SaveFileSafely(path, [&](FILE *file) {
    bool tooBig = false;
    if (WriteBody(file, header, stream->FirstBuffer, false, &tooBig)) return true;
    // A chunk zlib cannot shrink below the chunk size: the whole body is stored raw instead.
    return tooBig && std::fseek(file, 0, SEEK_SET) == 0 && WriteBody(file, header, stream->FirstBuffer, true, &tooBig) &&
           PlatformTruncateFile(file) == 0;
  });
  FreeWriteStreamBuffers(stream);
  return stream->Status = status;
}

// ---- Blocks -------------------------------------------------------------------------------------------

int32_t BeginStreamBlock(WriteStreamDetails *stream) {
  if (!Ok(stream->Status)) return stream->Status;
  if (stream->BlockMarkerCount < 0 || (stream->BlockMarkerCount + 1) * kMarkersPerBlock > kStreamBlockMarkers) {
    // A block whose length could not be patched would leave a corrupt body.
    return stream->Status = STREAM_Error;
  }
  uint8_t **markers = stream->BlockMarkers + stream->BlockMarkerCount * kMarkersPerBlock;
  for (int i = 0; i < kMarkersPerBlock; ++i) markers[i] = nullptr;
  // The block is on the stack before its bytes are written, so that a flush between them moves the
  // positions already known. Only the buffer back-end has places to patch; elsewhere they stay unknown.
  ++stream->BlockMarkerCount;
  const bool buffered = stream->BufferStart && !stream->WriteChar && !stream->IsJson;
  for (int i = 0; i < kMarkersPerBlock; ++i) {
    markers[i] = buffered ? stream->FillPosition : nullptr;
    WriteCharToStream(stream, u"Byte", 0);
  }
  return stream->Status;
}

int32_t EndStreamBlock(WriteStreamDetails *stream) {
  if (!Ok(stream->Status) || stream->BlockMarkerCount <= 0) return stream->Status;
  --stream->BlockMarkerCount;
  uint8_t **markers = stream->BlockMarkers + stream->BlockMarkerCount * kMarkersPerBlock;
  bool known = true;
  for (int i = 0; i < kMarkersPerBlock; ++i) known = known && markers[i];
  if (known) {
    // Bytes after the last length byte: in its node and every later node, or in the live buffer.
    uint8_t *last = markers[kMarkersPerBlock - 1];
    uint64_t length = 0;
    const uint64_t live = uint64_t(stream->FillPosition - stream->BufferStart);
    if (stream->BufferStart && last >= stream->BufferStart && last < stream->BufferEnd) {
      length = uint64_t(stream->FillPosition - (last + 1));
    } else {
      StreamBuffer *node = stream->LastBuffer;
      uint64_t after = 0;
      while (node && !(last >= node->Data && last < node->Data + node->Length)) {
        after += node->Length;
        node = PrevRecord(node);
      }
      if (!node) return stream->Status = STREAM_Error;
      length = uint64_t(node->Data + node->Length - (last + 1)) + after + live;
    }
    for (int i = 0; i < kMarkersPerBlock; ++i) *markers[i] = uint8_t(length >> (8 * i));
  }
  for (int i = 0; i < kMarkersPerBlock; ++i) markers[i] = nullptr;
  return stream->Status;
}

int32_t BeginMarkedStreamBlock(WriteStreamDetails *stream, int32_t type) {
  if (!Ok(stream->Status) || stream->IsJson) return stream->Status;
  WriteLongToStream(stream, u"MarkerID", type);
  return BeginStreamBlock(stream);
}

int32_t SkipStreamBytes(ReadStreamDetails *stream, uint32_t count) {
  // A buffered binary stream skips whole windows at a time; a stream with a reader callback of its own
  // (the host filer) goes char by char.
  if (!stream->ReadChar && !stream->IsJson) return ReadBytesFromStreamBuffer(stream, nullptr, count);
  for (uint32_t i = 0; i < count && Ok(stream->Status); ++i) ReadCharFromStream(stream, u"Byte", nullptr);
  return stream->Status;
}

int32_t AddBytesToChecksum(const uint8_t *bytes, uint32_t count, uint32_t *sum, uint32_t *xorValue) {
  for (uint32_t i = 0; i < count; ++i) {
    if (sum) *sum += bytes[i];
    if (xorValue) *xorValue ^= bytes[i];
  }
  return int32_t(count);
}

int32_t GetFileNameFromPath(const char16_t *path, char16_t *destination, int32_t length) {
  if (!path || !path[0] || !destination || length < 1) return -1;
  cFilePath parts(path);
  WStrCpy(destination, size_t(length), parts.name);
  return 1;
}

uint64_t StreamBytesRemaining(const ReadStreamDetails *stream) {
  uint64_t remaining = stream->ReadPosition && stream->WindowEnd > stream->ReadPosition
                           ? uint64_t(stream->WindowEnd - stream->ReadPosition)
                           : 0;
  StreamBuffer *node = stream->CurrentBuffer ? NextRecord(stream->CurrentBuffer) : stream->FirstBuffer;
  for (; node; node = NextRecord(node)) remaining += node->Length;
  return remaining;
}

// ---- Block walk ----------------------------------------------------------------------------------------

namespace {

int32_t BlockFault(ReadStreamDetails *stream, const char16_t *what) {
  EventLog(__FILE__, __LINE__, what, nullptr, nullptr, nullptr);
  return stream->Status = STREAM_Error;
}

}  // namespace

int32_t ReadContainerBlocks(ReadStreamDetails *stream, const ContainerBlockHandler *handlers, size_t handlerCount,
                            ContainerBlockReader other, void *context) {
  int32_t type = 0, length = 0;
  ReadLongFromStream(stream, u"BlockType", &type);
  ReadLongFromStream(stream, u"BlockLength", &length);
  while (Ok(stream->Status) && type != 0) {
    const uint32_t bytes = uint32_t(length);
    const bool binary = !stream->IsJson;
    if (binary && type < 0) return BlockFault(stream, u"Container body: a block type below 0 is no record type");
    const uint64_t remaining = binary ? StreamBytesRemaining(stream) : 0;
    if (binary && bytes > remaining) return stream->Status = STREAM_Error;
    ContainerBlockReader reader = other;
    for (size_t i = 0; i < handlerCount; ++i)
      if (handlers[i].Type == type) reader = handlers[i].Read;
    if (reader) {
      reader(stream, type, bytes, context);
      // Sound behaviour: a record that does not fill its block exactly (a length of 0, one too many)
      // means the block or the record is damaged.
      if (binary && Ok(stream->Status) && remaining - StreamBytesRemaining(stream) != bytes)
        return BlockFault(stream, u"Container body: a block's length differs from the record it holds");
    } else if (binary) {
      SkipStreamBytes(stream, bytes);
    }
    type = length = 0;
    ReadLongFromStream(stream, u"BlockType", &type);
    ReadLongFromStream(stream, u"BlockLength", &length);
  }
  // The end marker is eight zero bytes and the last bytes of the body.
  if (Ok(stream->Status) && !stream->IsJson && (length != 0 || StreamBytesRemaining(stream) != 0))
    return BlockFault(stream, length != 0 ? u"Container body: end marker with a length"
                                          : u"Container body: bytes after the end marker");
  return stream->Status;
}

int32_t ReadStreamBlockBytes(ReadStreamDetails *stream, uint32_t length, std::vector<uint8_t> *bytes) {
  if (!Ok(stream->Status)) return stream->Status;
  if (length > StreamBytesRemaining(stream)) return stream->Status = STREAM_Error;
  std::vector<uint8_t> content(length);
  ReadBytesFromStreamBuffer(stream, content.data(), length);
  if (Ok(stream->Status) && bytes) *bytes = std::move(content);
  return stream->Status;
}

int32_t WriteRawStreamBlock(WriteStreamDetails *stream, int32_t type, const uint8_t *bytes, uint32_t length) {
  if (!Ok(stream->Status) || stream->IsJson) return stream->Status;
  BeginMarkedStreamBlock(stream, type);
  if (length) WriteBytesToStreamBuffer(stream, bytes, length);
  return EndStreamBlock(stream);
}

namespace {

int32_t CollectBlock(ReadStreamDetails *stream, int32_t type, uint32_t length, void *context) {
  auto *blocks = static_cast<std::vector<ContainerBlock> *>(context);
  ContainerBlock block{type, {}};
  ReadStreamBlockBytes(stream, length, &block.Bytes);
  if (Ok(stream->Status)) blocks->push_back(std::move(block));
  return stream->Status;
}

}  // namespace

int32_t ReadContainerFile(const char16_t *path, ContainerKind kind, uint8_t *header,
                          std::vector<ContainerBlock> *blocks) {
  ReadStreamDetails stream;
  uint8_t head[kContainerHeaderBytes];
  const ContainerTitles &titles = GetContainerTitles(kind);
  int32_t status = ReadDataFile(&stream, head, path, nullptr, nullptr, titles.Current, titles.Legacy);
  if (header) std::memcpy(header, head, kContainerHeaderBytes);
  if (Ok(status) && !stream.FirstBuffer) status = STREAM_Error;  // a JSON document is not a container
  if (Ok(status)) {
    std::vector<ContainerBlock> found;
    status = ReadContainerBlocks(&stream, nullptr, 0, CollectBlock, &found);
    if (Ok(status) && blocks) *blocks = std::move(found);
  }
  FreeReadStreamBuffers(&stream);
  return status;
}

int32_t WriteContainerFile(const char16_t *path, ContainerKind kind, int32_t flags,
                           const std::vector<ContainerBlock> &blocks) {
  WriteStreamDetails stream;
  InitWriteStreamToBuffer(&stream, kStreamBufferSize, 1, FlushWriteStreamBuffer);
  for (const ContainerBlock &block : blocks)
    WriteRawStreamBlock(&stream, block.Type, block.Bytes.data(), uint32_t(block.Bytes.size()));
  return WriteDataFile(&stream, path, GetContainerTitles(kind).Current, flags);
}

// ---- Vehicle library files -------------------------------------------------------------------------------

namespace {

struct LibraryReadContext {
  const uint8_t *Header;
  LibraryFileDetails **Library;
};

// Makes the library record of a body and reads the body into it.
int32_t ReadLibraryBlock(ReadStreamDetails *stream, int32_t, uint32_t, void *context) {
  auto *read = static_cast<LibraryReadContext *>(context);
  // Sound behaviour: a second library block replaces the first one read, which is closed rather than
  // left unowned.
  if (*read->Library) CloseLibraryDatabase(nullptr, read->Library);
  if (CreateLibraryDatabaseInMemory(nullptr, LIBRARY_KIND_POOL, nullptr, read->Library) != 1 || !*read->Library)
    return stream->Status = STREAM_Error;
  (*read->Library)->FileFlags = ContainerFileFlags(read->Header);
  return ReadLibraryDetailsFromStream(stream, u"Library", *read->Library);
}

}  // namespace

namespace {

// The memory a library file's body and rows take in the reader: the body the header announces, and its
// rows, which in their record layouts take about three times their stored bytes. 0 for a file without
// the header of a vehicle library.
size_t LibraryRoomBytes(const char16_t *path, const ContainerTitles &titles) {
  constexpr size_t kRoomPerBodyByte = 4;
  constexpr size_t kMostRoom = size_t(1) << 30;  // the header of a damaged file can announce anything
  FILE *file = path && path[0] ? _wfopen(path, u"rb") : nullptr;
  if (!file) return 0;
  uint8_t header[kContainerHeaderBytes];
  const bool whole = std::fread(header, 1, kContainerHeaderBytes, file) == kContainerHeaderBytes;
  std::fclose(file);
  if (!whole || !(TitleMatches(header, titles.Current) || TitleMatches(header, titles.Legacy))) return 0;
  return std::min(kMostRoom, size_t(GetLE(header + kLengthAt, 4)) * kRoomPerBodyByte);
}

}  // namespace

int32_t ReadInVehicleLibrary(const char16_t *path, int32_t, int32_t *oldDatabase, int32_t *supersededCompression,
                             LibraryFileDetails **library) {
  if (oldDatabase) *oldDatabase = 0;
  if (supersededCompression) *supersededCompression = 0;
  if (library) *library = nullptr;
  EventLog(__FILE__, __LINE__, u"ReadInVehicleLibrary", path, nullptr, nullptr);
  LibraryFileDetails *made = nullptr;
  ReadStreamDetails stream;
  uint8_t header[kContainerHeaderBytes];
  const ContainerTitles &titles = GetContainerTitles(CONTAINER_VEHICLE_LIBRARY);
  // The body and the rows made from it come from room prepared in one step (see WinHeap.h): in a fresh
  // process, touching that much new memory page by page is most of the time of the open.
  HeapRoom room = OpenHeapRoom(LibraryRoomBytes(path, titles));
  static const int32_t kKnown[] = {kVehicleLibraryBlock};
  const ContainerBodyRule rule{kKnown, std::size(kKnown), false, false, nullptr};
  int32_t status =
      ReadKindDataFile(&stream, header, path, oldDatabase, supersededCompression, CONTAINER_VEHICLE_LIBRARY, rule);
  if (Ok(status)) {
    // The body is read once, front to back: each buffer goes as soon as it is read, and the rows made
    // from it take its memory (a large library's rows outgrow its body).
    stream.Refill = NextReadStreamBufferOnce;
    LibraryReadContext context{header, &made};
    if (ContainerFormatVersion(header) >= kContainerBlocksFromFormat) {
      const ContainerBlockHandler handlers[] = {{kVehicleLibraryBlock, ReadLibraryBlock}};
      status = ReadContainerBlocks(&stream, handlers, std::size(handlers), nullptr, &context);
    } else {
      status = ReadLibraryBlock(&stream, kVehicleLibraryBlock, 0, &context);
    }
    // Sound behaviour: a body without a library block read nothing, which is no success.
    if (Ok(status) && !made) status = NothingRead(&stream, u"Vehicle library file: no library block");
  }
  FreeReadStreamBuffers(&stream);
  if (library)
    *library = made;
  else if (made)
    CloseLibraryDatabase(nullptr, &made);
  CloseHeapRoom(&room);
  EventLog(__FILE__, __LINE__, u"ReadInVehicleLibrary done", path, nullptr, nullptr);
  return status;
}

int32_t WriteOutVehicleLibrary(LibraryFileDetails *library, const char16_t *path) {
  EventLog(__FILE__, __LINE__, u"WriteOutVehicleLibrary", path, nullptr, nullptr);
  WriteStreamDetails stream;
  InitWriteStreamToBuffer(&stream, kStreamBufferSize, 1, FlushWriteStreamBuffer);
  if (!library) stream.Status = STREAM_Error;
  BeginMarkedStreamBlock(&stream, kVehicleLibraryBlock);
  if (library) WriteLibraryDetailsToStream(&stream, u"Library", library);
  EndStreamBlock(&stream);
  const int32_t status = WriteDataFile(&stream, path, GetContainerTitles(CONTAINER_VEHICLE_LIBRARY).Current,
                                       library ? library->FileFlags : 0);
  EventLog(__FILE__, __LINE__, u"WriteOutVehicleLibrary done", path, nullptr, nullptr);
  return status;
}

// ---- Parking standards files --------------------------------------------------------------------------

namespace {

constexpr int32_t kParkingStandardBlock = STRUCTID_ParkingLayoutStandardFile;  // 1250
constexpr uint32_t kTextParkingStandardOpened = 10458;

struct ParkingStandardReadContext {
  int32_t ReadMode;
  ParkingLayoutStandardFile **Made;
};

// Block 1250: the body read into the file made for it (a second block is read into the same record).
int32_t ReadParkingStandardBlock(ReadStreamDetails *stream, int32_t, uint32_t, void *context) {
  auto *read = static_cast<ParkingStandardReadContext *>(context);
  if (!*read->Made) *read->Made = NewParkingLayoutStandardFile(nullptr, nullptr);
  if (!*read->Made) return stream->Status = STREAM_Error;
  return ReadParkingStandardDetailsFromStream(stream, u"StandardDetails", read->ReadMode, *read->Made);
}

}  // namespace

int32_t ReadInParkingStandard(const char16_t *path, int32_t readMode, int32_t *supersededCompression,
                              ParkingLayoutStandardFile **file) {
  EventLog(__FILE__, __LINE__, u"ReadInParkingStandard", path, nullptr, nullptr);
  if (file) *file = nullptr;
  ReadStreamDetails stream;
  uint8_t header[kContainerHeaderBytes] = {};
  const ContainerTitles &titles = GetContainerTitles(CONTAINER_PARKING_STANDARD);
  static const int32_t kKnown[] = {kParkingStandardBlock};
  const ContainerBodyRule rule{kKnown, std::size(kKnown), false, true, "ParkingStandard"};
  int32_t status =
      ReadKindDataFile(&stream, header, path, nullptr, supersededCompression, CONTAINER_PARKING_STANDARD, rule);
  if (Ok(status)) status = SelectReadStreamFormat(&stream, header, titles.Current, titles.Legacy);
  ParkingLayoutStandardFile *made = nullptr;
  ParkingStandardReadContext context{readMode, &made};
  if (Ok(status) && stream.IsJson) {
    BeginReadStreamGroup(&stream, u"ParkingStandard");
    ReadParkingStandardBlock(&stream, kParkingStandardBlock, 0, &context);
    EndReadStreamGroup(&stream, u"ParkingStandard");
    status = stream.Status;
  } else if (Ok(status)) {
    const ContainerBlockHandler handlers[] = {{kParkingStandardBlock, ReadParkingStandardBlock}};
    status = ReadContainerBlocks(&stream, handlers, std::size(handlers), nullptr, &context);
  }
  if (Ok(status) && !made) status = NothingRead(&stream, u"Parking standards file: no standards block");
  if (Ok(status) && made) {
    DisplayCoreString(kTextParkingStandardOpened, sCharPtr(made->Name), nullptr);
    CopyTosChar(SCHAR_TAG, &made->FilePath, path);
  }
  FreeReadStreamBuffers(&stream);
  if (file) *file = made;
  else DropParkingLayoutStandardFile(&made);
  EventLog(__FILE__, __LINE__, u"ReadInParkingStandard done", path, nullptr, nullptr);
  return status;
}

int32_t WriteOutParkingStandard(ParkingLayoutStandardFile *file, const char16_t *path, uint32_t jsonUnits) {
  EventLog(__FILE__, __LINE__, u"WriteOutParkingStandard", path, nullptr, nullptr);
  WriteStreamDetails stream;
  InitWriteStreamToBuffer(&stream, kStreamBufferSize, 1, FlushWriteStreamBuffer);
  if (jsonUnits) InitWriteStreamToJson(&stream, jsonUnits);
  if (!file) stream.Status = STREAM_Error;
  BeginMarkedStreamBlock(&stream, kParkingStandardBlock);
  if (file) WriteParkingStandardDetailsToStream(&stream, u"ParkingStandard", file);
  EndStreamBlock(&stream);
  const int32_t status = WriteDataFile(&stream, path, GetContainerTitles(CONTAINER_PARKING_STANDARD).Current, 0);
  EventLog(__FILE__, __LINE__, u"WriteOutParkingStandard done", path, nullptr, nullptr);
  return status;
}

// ---- Boarding-bridge library files ------------------------------------------------------------------------

namespace {

constexpr int32_t kBridgeLibraryBlock = STRUCTID_BoardingBridgeLibraryFile;  // 1400
constexpr uint32_t kTextBridgeLibraryOpened = 10705;

struct BridgeLibraryReadContext {
  int32_t ReadMode;
  BoardingBridgeLibraryFile **Made;
};

// Block 1400: the body read into the library made for it (a second block is read into the same record).
int32_t ReadBridgeLibraryBlock(ReadStreamDetails *stream, int32_t, uint32_t, void *context) {
  auto *read = static_cast<BridgeLibraryReadContext *>(context);
  if (!*read->Made) *read->Made = NewBoardingBridgeLibraryFile(nullptr, nullptr);
  if (!*read->Made) return stream->Status = STREAM_Error;
  return ReadBoardingBridgeLibraryDetailsFromStream(stream, u"PBBFile", read->ReadMode, *read->Made);
}

}  // namespace

int32_t ReadInBoardingBridgeLibrary(const char16_t *path, int32_t readMode, int32_t *supersededCompression,
                                    BoardingBridgeLibraryFile **file) {
  EventLog(__FILE__, __LINE__, u"ReadInBoardingBridgeLibrary", path, nullptr, nullptr);
  if (file) *file = nullptr;
  ReadStreamDetails stream;
  uint8_t header[kContainerHeaderBytes] = {};
  static const int32_t kKnown[] = {kBridgeLibraryBlock};
  const ContainerBodyRule rule{kKnown, std::size(kKnown), false, false, nullptr};
  int32_t status = ReadKindDataFile(&stream, header, path, nullptr, supersededCompression,
                                    CONTAINER_BOARDING_BRIDGE_LIBRARY, rule);
  // The library has no JSON form: a document in its place is refused.
  if (Ok(status) && !stream.FirstBuffer) status = stream.Status = STREAM_Error;
  BoardingBridgeLibraryFile *made = nullptr;
  BridgeLibraryReadContext context{readMode, &made};
  if (Ok(status)) {
    const ContainerBlockHandler handlers[] = {{kBridgeLibraryBlock, ReadBridgeLibraryBlock}};
    status = ReadContainerBlocks(&stream, handlers, std::size(handlers), nullptr, &context);
  }
  if (Ok(status) && !made) status = NothingRead(&stream, u"Boarding bridge library file: no library block");
  if (Ok(status) && made) {
    DisplayCoreString(kTextBridgeLibraryOpened, sCharPtr(made->Head.Name), nullptr);
    CopyTosChar(SCHAR_TAG, &made->FilePath, path);
  }
  FreeReadStreamBuffers(&stream);
  if (file) *file = made;
  else DropBoardingBridgeLibraryFile(&made);
  EventLog(__FILE__, __LINE__, u"ReadInBoardingBridgeLibrary done", path, nullptr, nullptr);
  return status;
}

int32_t WriteOutBoardingBridgeLibrary(BoardingBridgeLibraryFile *file, const char16_t *path) {
  EventLog(__FILE__, __LINE__, u"WriteOutBoardingBridgeLibrary", path, nullptr, nullptr);
  WriteStreamDetails stream;
  InitWriteStreamToBuffer(&stream, kStreamBufferSize, 1, FlushWriteStreamBuffer);
  if (!file) stream.Status = STREAM_Error;
  BeginMarkedStreamBlock(&stream, kBridgeLibraryBlock);
  if (file) WriteBoardingBridgeLibraryDetailsToStream(&stream, u"PBBFile", file);
  EndStreamBlock(&stream);
  const int32_t status =
      WriteDataFile(&stream, path, GetContainerTitles(CONTAINER_BOARDING_BRIDGE_LIBRARY).Current, 0);
  EventLog(__FILE__, __LINE__, u"WriteOutBoardingBridgeLibrary done", path, nullptr, nullptr);
  return status;
}

int32_t LockCurrentCADDwgDatabasePtr(void *database) {
  if (GlobalVariables *gv = DBGlobals()) gv->CurrentCADDrawing = database;
  return 1;
}

int32_t FreeCurrentCADDwgDatabasePtr() {
  if (GlobalVariables *gv = DBGlobals()) gv->CurrentCADDrawing = nullptr;
  return 1;
}

// ---- Export data and drawing-model files ------------------------------------------------------------------

namespace {

constexpr int32_t kSettingsBlock = STRUCTID_DrawingSettings;  // 500
constexpr int32_t kPathBlock = STRUCTID_PathHeader;           // 203
constexpr int32_t kDrawingBlock = STRUCTID_DwgEntityDrawing;  // 800
constexpr int32_t kRowBlock = STRUCTID_ParkingRowDetails;   // 1100
constexpr int32_t kStandBlock = STRUCTID_AirportStand;      // 1420
constexpr int32_t kRoundaboutBlock = STRUCTID_JunctionRoundabout;      // 1500
constexpr int32_t kIntersectionBlock = STRUCTID_JunctionIntersection;  // 1506
constexpr int32_t kFileNameChars = 512;

// A path made in the drawing of key and read; null (the path dropped again) when either fails.
PathHeader *ReadNewPath(ReadStreamDetails *stream, void *drawingKey) {
  PathHeader *p = nullptr;
  if (CreatePath(0, 0, 1.0, 0, drawingKey, &p) != 1 || !p) {
    DropPath(&p);
    stream->Status = STREAM_Error;
    return nullptr;
  }
  if (ReadPathDetailsFromStream(stream, u"Path", p) != STREAM_OK) DropPath(&p);
  return p;
}

// A path of export data, put into the settings' drawing once read.
int32_t ReadExportedPath(ReadStreamDetails *stream, DrawingSettings *settings) {
  if (PathHeader *p = ReadNewPath(stream, settings ? settings->DwgDatabase : nullptr)) {
    InsertPathIntoDrawing(p);
    RecoverPathLayersAndLinetypes(p);
  }
  return stream->Status;
}

struct ExportReadContext {
  DrawingSettings *Settings;
  int32_t SettingsReadMode;
  int32_t KeepPool;
  bool SettingsMet = false;  // the body held its settings block (read or not)
};

int32_t ReadExportedSettings(ReadStreamDetails *stream, int32_t, uint32_t, void *context) {
  auto *read = static_cast<ExportReadContext *>(context);
  read->SettingsMet = true;
  ReadDrawingSettingsFromStream(stream, u"DrawingSettings", read->Settings, read->SettingsReadMode);
  if (Ok(stream->Status) && !read->KeepPool) {
    CloseLibraryDatabase(nullptr, &read->Settings->VehiclePool);
    if (CreateLibraryDatabaseInMemory(nullptr, LIBRARY_KIND_POOL, nullptr, &read->Settings->VehiclePool) != 1)
      stream->Status = STREAM_Error;
  }
  return stream->Status;
}
// The settings block of a read that does not take the settings: passed over, but met.
int32_t SkipExportedSettings(ReadStreamDetails *stream, int32_t, uint32_t length, void *context) {
  static_cast<ExportReadContext *>(context)->SettingsMet = true;
  return SkipStreamBytes(stream, length);
}
int32_t ReadExportedPathBlock(ReadStreamDetails *stream, int32_t, uint32_t, void *context) {
  return ReadExportedPath(stream, static_cast<ExportReadContext *>(context)->Settings);
}
// A parking row of export data, made in the settings' drawing and put into it once read (dropped again
// when the read fails).
int32_t ReadExportedRow(ReadStreamDetails *stream, DrawingSettings *settings) {
  ParkingRowDetails *row = nullptr;
  if (CreateParkingRow(0, settings ? settings->DwgDatabase : nullptr, &row) != 1 || !row)
    return stream->Status = STREAM_Error;
  if (ReadParkingRowDetailsFromStream(stream, u"Row", row) == STREAM_OK) InsertMelbrinCadEntityIntoDwgOrSaveUndoData(row);
  else DropParkingRow(&row);
  return stream->Status;
}
int32_t ReadExportedRowBlock(ReadStreamDetails *stream, int32_t, uint32_t, void *context) {
  return ReadExportedRow(stream, static_cast<ExportReadContext *>(context)->Settings);
}
// An airport stand of export data, the same way.
int32_t ReadExportedStand(ReadStreamDetails *stream, DrawingSettings *settings) {
  AirportStand *stand = nullptr;
  if (CreateAirportStand(0, settings ? settings->DwgDatabase : nullptr, &stand) != 1 || !stand)
    return stream->Status = STREAM_Error;
  if (ReadAirportStandFromStream(stream, u"AirportStand", stand) == STREAM_OK)
    InsertMelbrinCadEntityIntoDwgOrSaveUndoData(stand);
  else
    DropAirportStand(&stand);
  return stream->Status;
}
int32_t ReadExportedStandBlock(ReadStreamDetails *stream, int32_t, uint32_t, void *context) {
  return ReadExportedStand(stream, static_cast<ExportReadContext *>(context)->Settings);
}

// A junction of export data: its "Type", then the junction made of that type in the settings' drawing,
// read and put into the drawing (dropped again when the read fails).
int32_t ReadExportedJunction(ReadStreamDetails *stream, DrawingSettings *settings) {
  int32_t type = 0;
  ReadLongFromStream(stream, u"Type", &type);
  if (!Ok(stream->Status)) return stream->Status;
  Junction *junction = nullptr;
  if (type == JUNCTION_Roundabout || type == JUNCTION_Intersection)
    CreateJunction(0, settings ? settings->DwgDatabase : nullptr, &junction, type, nullptr);
  if (!junction) {
    EventLog(__FILE__, __LINE__, u"Data is corrupt", nullptr, nullptr, nullptr);
    return stream->Status = STREAM_Error;
  }
  if (ReadJunctionDetailsFromStream(stream, u"Junction", junction) == STREAM_OK)
    InsertMelbrinCadEntityIntoDwgOrSaveUndoData(junction);
  else
    DropJunction(&junction);
  return stream->Status;
}
int32_t ReadExportedJunctionBlock(ReadStreamDetails *stream, int32_t, uint32_t, void *context) {
  return ReadExportedJunction(stream, static_cast<ExportReadContext *>(context)->Settings);
}

}  // namespace

int32_t WriteOutExportedData(DrawingSettings *settings, const char16_t *path, int32_t, int32_t settingsWriteMode,
                             uint32_t jsonUnits) {
  EventLog(__FILE__, __LINE__, u"WriteOutExportedData", path, nullptr, nullptr);
  if (!settings) settings = CurrentDrawingSettingsPtr();
  WriteStreamDetails stream;
  InitWriteStreamToBuffer(&stream, kStreamBufferSize, 1, FlushWriteStreamBuffer);
  if (jsonUnits) InitWriteStreamToJson(&stream, jsonUnits);
  stream.DistanceFactor = 0.0;
  if (!settings) stream.Status = STREAM_Error;
  BeginMarkedStreamBlock(&stream, kSettingsBlock);
  if (settings) WriteDrawingSettingsToStream(&stream, u"DrawingSettings", settings, settingsWriteMode);
  EndStreamBlock(&stream);
  for (void *e = settings ? settings->EntityList.Head : nullptr; e && Ok(stream.Status); e = RecordHeader(e)->Next) {
    if (IsMelbrinCadEntityErased(e, 0) == 1) continue;
    const int32_t type = RecordHeader(e)->StructID;
    if (type == kPathBlock) {
      BeginMarkedStreamBlock(&stream, kPathBlock);
      BeginWriteStreamArray(&stream, u"PathHeader", true);
      WritePathDetailsToStream(&stream, u"Path", static_cast<PathHeader *>(e));
      EndWriteStreamArray(&stream, u"PathHeader", true);
      EndStreamBlock(&stream);
    } else if (type == kRowBlock) {
      BeginMarkedStreamBlock(&stream, kRowBlock);
      BeginWriteStreamArray(&stream, u"ParkingRowDetails", true);
      WriteParkingRowDetailsToStream(&stream, u"Row", static_cast<ParkingRowDetails *>(e));
      EndWriteStreamArray(&stream, u"ParkingRowDetails", true);
      EndStreamBlock(&stream);
    } else if (type == kStandBlock) {
      BeginMarkedStreamBlock(&stream, kStandBlock);
      BeginWriteStreamArray(&stream, u"AirportStand", true);
      WriteAirportStandToStream(&stream, u"AirportStand", static_cast<AirportStand *>(e));
      EndWriteStreamArray(&stream, u"AirportStand", true);
      EndStreamBlock(&stream);
    } else if (type == kRoundaboutBlock || type == kIntersectionBlock) {
      auto *junction = static_cast<Junction *>(e);
      const char16_t *section = type == kRoundaboutBlock ? u"Roundabout" : u"Intersection";
      BeginMarkedStreamBlock(&stream, type);
      BeginWriteStreamArray(&stream, section, true);
      WriteLongToStream(&stream, u"Type", junction->Type);
      WriteJunctionDetailsToStream(&stream, u"Junction", junction);
      EndWriteStreamArray(&stream, section, true);
      EndStreamBlock(&stream);
    }
  }
  const int32_t status =
      WriteDataFile(&stream, path, GetContainerTitles(CONTAINER_EXPORT_DATA).Current, 0);
  EventLog(__FILE__, __LINE__, u"WriteOutExportedData done", path, nullptr, nullptr);
  return status;
}

int32_t ReadInExportedData(DrawingSettings *settings, const char16_t *path, int32_t *supersededCompression,
                           int32_t, int32_t settingsReadMode, int32_t readSettings, int32_t keepPool, int32_t readPaths,
                           int32_t readParkingRows, int32_t readJunctions, int32_t readAirportStands) {
  EventLog(__FILE__, __LINE__, u"ReadInExportedData", path, nullptr, nullptr);
  if (!settings) settings = CurrentDrawingSettingsPtr();
  ReadStreamDetails stream;
  uint8_t header[kContainerHeaderBytes] = {};
  const ContainerTitles &titles = GetContainerTitles(CONTAINER_EXPORT_DATA);
  static const int32_t kKnown[] = {kSettingsBlock, kPathBlock, kRowBlock, kStandBlock, kRoundaboutBlock,
                                   kIntersectionBlock};
  const ContainerBodyRule rule{kKnown, std::size(kKnown), false, true, nullptr};
  int32_t status = ReadKindDataFile(&stream, header, path, nullptr, supersededCompression, CONTAINER_EXPORT_DATA, rule);
  if (Ok(status)) status = SelectReadStreamFormat(&stream, header, titles.Current, titles.Legacy);
  if (Ok(status) && !settings) status = stream.Status = STREAM_Error;
  stream.DistanceFactor = 0.0;
  ExportReadContext context{settings, settingsReadMode, keepPool};
  if (Ok(status) && stream.IsJson) {
    if (readSettings) ReadExportedSettings(&stream, kSettingsBlock, 0, &context);
    std::vector<int32_t> kinds;
    if (readPaths) kinds.push_back(kPathBlock);
    if (readParkingRows) kinds.push_back(kRowBlock);
    if (readAirportStands) kinds.push_back(kStandBlock);
    if (readJunctions) {
      kinds.push_back(kRoundaboutBlock);
      kinds.push_back(kIntersectionBlock);
    }
    status = ReadStreamSections(&stream, kinds.data(), int32_t(kinds.size()), [&](int32_t type) {
      if (type == kPathBlock) ReadExportedPath(&stream, settings);
      else if (type == kRowBlock) ReadExportedRow(&stream, settings);
      else if (type == kStandBlock) ReadExportedStand(&stream, settings);
      else ReadExportedJunction(&stream, settings);
    });
  } else if (Ok(status) && ContainerFormatVersion(header) >= kContainerBlocksFromFormat) {
    ContainerBlockHandler handlers[6];
    size_t count = 0;
    handlers[count++] = {kSettingsBlock, readSettings ? ReadExportedSettings : SkipExportedSettings};
    if (readPaths) handlers[count++] = {kPathBlock, ReadExportedPathBlock};
    if (readParkingRows) handlers[count++] = {kRowBlock, ReadExportedRowBlock};
    if (readAirportStands) handlers[count++] = {kStandBlock, ReadExportedStandBlock};
    if (readJunctions) {
      handlers[count++] = {kRoundaboutBlock, ReadExportedJunctionBlock};
      handlers[count++] = {kIntersectionBlock, ReadExportedJunctionBlock};
    }
    status = ReadContainerBlocks(&stream, handlers, count, nullptr, &context);
    // Sound behaviour: the writer puts the settings first in every export; a body without them is
    // damaged (its first block type changed, say) and reading only what follows is no success.
    if (Ok(status) && !context.SettingsMet) status = NothingRead(&stream, u"Export data file: no drawing settings block");
  } else if (Ok(status)) {
    // Bodies of format 5.03 and older have no blocks: the settings, then the header's count of paths.
    DrawingSettings *target = settings;
    int32_t temporaryKey = 0;
    if (!readSettings) target = AllocateDrawingSettings(&temporaryKey, 0);
    if (!target) stream.Status = STREAM_Error;
    ExportReadContext legacy{target, settingsReadMode, readSettings ? keepPool : 1};
    ReadExportedSettings(&stream, kSettingsBlock, 0, &legacy);
    if (!readSettings) ReleaseDrawingSettings(&target);
    for (int32_t i = 0; readPaths && i < ContainerPathCount(header) && Ok(stream.Status); ++i)
      ReadExportedPath(&stream, settings);
    status = stream.Status;
  }
  FlushCADGraphics();
  FreeReadStreamBuffers(&stream);
  EventLog(__FILE__, __LINE__, u"ReadInExportedData done", path, nullptr, nullptr);
  return status;
}

int32_t WriteOutDwgEntityDrawing(DwgEntityDrawing *drawing, const char16_t *path) {
  EventLog(__FILE__, __LINE__, u"WriteOutDwgEntityDrawing", path, nullptr, nullptr);
  WriteStreamDetails stream;
  InitWriteStreamToBuffer(&stream, kStreamBufferSize, 0, FlushWriteStreamBuffer);
  if (!drawing) stream.Status = STREAM_Error;
  BeginMarkedStreamBlock(&stream, kDrawingBlock);
  if (drawing) WriteEntityDrawingToStream(&stream, u"DwgDrawing", drawing);
  EndStreamBlock(&stream);
  for (auto *item = drawing ? static_cast<DwgEntityProxyBlock *>(drawing->ProxyBlocks.Head) : nullptr;
       item && Ok(stream.Status); item = NextRecord(item)) {
    WriteLongToStream(&stream, u"DataType", item->DataType);
    WriteLongToStream(&stream, u"DataLength", int32_t(item->ByteCount));
    WriteBytesToStreamBuffer(&stream, DwgProxyBlockData(item), item->ByteCount);
  }
  // The settings are looked up, never made: a drawing without a record has no settings block.
  if (DrawingSettings *settings = drawing ? FindDrawingSettings(drawing) : nullptr) {
    BeginMarkedStreamBlock(&stream, kSettingsBlock);
    WriteDrawingSettingsToStream(&stream, u"DwgSettings", settings, 0);
    EndStreamBlock(&stream);
  }
  const int32_t status = WriteDataFile(&stream, path, GetContainerTitles(CONTAINER_DWG_DRAWING).Current, 0);
  EventLog(__FILE__, __LINE__, u"WriteOutDwgEntityDrawing done", path, nullptr, nullptr);
  return status;
}

namespace {

struct DwgFileReadContext {
  DwgEntityDrawing *Drawing;
  const char16_t *Path;
  bool DrawingMet = false;  // the body held its drawing block
};

int32_t ReadDwgFileDrawing(ReadStreamDetails *stream, int32_t, uint32_t, void *context) {
  auto *read = static_cast<DwgFileReadContext *>(context);
  read->DrawingMet = true;
  return ReadEntityDrawingFromStream(stream, u"DwgDrawing", read->Drawing);
}

int32_t ReadDwgFileSettings(ReadStreamDetails *stream, int32_t, uint32_t, void *context) {
  auto *read = static_cast<DwgFileReadContext *>(context);
  // The drawing takes its one reference on its record (which dropping the drawing gives back), unless it
  // holds it already; a record made earlier for a path read into the drawing is the path's alone.
  if (!read->Drawing->Settings) read->Drawing->Settings = AllocateDrawingSettings(read->Drawing, 0);
  DrawingSettings *settings = read->Drawing->Settings;
  if (!settings) return stream->Status = STREAM_Error;
  CopyTosChar(SCHAR_TAG, &settings->DwgFilePath, read->Path);
  char16_t name[kFileNameChars] = {};
  GetFileNameFromPath(read->Path, name, kFileNameChars);
  CopyTosChar(SCHAR_TAG, &settings->DwgFileName, name);
  return ReadDrawingSettingsFromStream(stream, u"DwgSettings", settings, 0);
}

int32_t ReadDwgFilePath(ReadStreamDetails *stream, int32_t, uint32_t, void *context) {
  ReadNewPath(stream, static_cast<DwgFileReadContext *>(context)->Drawing);
  return stream->Status;
}

// A block of another type is kept whole as a proxy data item of the drawing.
int32_t ReadDwgFileProxyItem(ReadStreamDetails *stream, int32_t type, uint32_t length, void *context) {
  auto *read = static_cast<DwgFileReadContext *>(context);
  DwgEntityProxyBlock *item = NewDwgProxyBlock(read->Drawing, length);
  if (!item) return stream->Status = STREAM_Error;
  item->DataType = type;
  return ReadBytesFromStreamBuffer(stream, DwgProxyBlockData(item), length);
}

}  // namespace

int32_t ReadInDwgEntityDrawing(DwgEntityDrawing *drawing, int32_t *supersededCompression, const char16_t *path) {
  EventLog(__FILE__, __LINE__, u"ReadInDwgEntityDrawing", path, nullptr, nullptr);
  LockCurrentCADDwgDatabasePtr(drawing);
  ReadStreamDetails stream;
  uint8_t header[kContainerHeaderBytes];
  static const int32_t kKnown[] = {kDrawingBlock, kSettingsBlock, kPathBlock};
  const ContainerBodyRule rule{kKnown, std::size(kKnown), true, false, nullptr};
  int32_t status = ReadKindDataFile(&stream, header, path, nullptr, supersededCompression, CONTAINER_DWG_DRAWING, rule);
  // The drawing model has no JSON form.
  if (Ok(status) && (!drawing || !stream.FirstBuffer)) status = stream.Status = STREAM_Error;
  if (Ok(status)) {
    DwgFileReadContext context{drawing, path};
    const ContainerBlockHandler handlers[] = {
        {kDrawingBlock, ReadDwgFileDrawing}, {kSettingsBlock, ReadDwgFileSettings}, {kPathBlock, ReadDwgFilePath}};
    status = ReadContainerBlocks(&stream, handlers, std::size(handlers), ReadDwgFileProxyItem, &context);
    // Sound behaviour: the writer puts the drawing first; a body without it read no drawing.
    if (Ok(status) && !context.DrawingMet) status = NothingRead(&stream, u"Drawing model file: no drawing block");
  }
  FreeReadStreamBuffers(&stream);
  FreeCurrentCADDwgDatabasePtr();
  EventLog(__FILE__, __LINE__, u"ReadInDwgEntityDrawing done", path, nullptr, nullptr);
  return status;
}
