/*
** Stream layer core: the binary buffer back-end, the primitive fields, the byte-text codec and the legacy
** text rules. The group and array calls belong to the JSON back-end (DB_FileReadJson.cpp).
**
** Every primitive reads into a local value first and stores it only when the read succeeded, so a
** failed or truncated stream never leaves half a value in a record. Integers and floats are assembled
** byte by byte, little-endian; floats and doubles are bit copies.
*/
#include "db/DB_FileReadCommon.h"
#include "db/DB_FileReadJson.h"

#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "platform/win/WinString.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Version rules of this file (absolute data versions).
constexpr int64_t kShortIsTwoBytesFrom = 504;        // older data stored a short as 4 bytes
constexpr int64_t kTextEscapesFrom = 755;            // older texts are one sign-extended byte per unit
constexpr int64_t kEscapedUnitsAsStoredFrom = 92200;  // older escaped units 0xFF80.. lose their high byte
constexpr int64_t kDistancesScaledFrom = 100500;     // older distances are never scaled
constexpr int64_t kOptionalTextFlagBefore = 302;     // older optional texts carry a presence long
constexpr int64_t kLineBreaksStoredFrom = 180138;    // older texts marked line breaks with three spaces

constexpr uint8_t kTextEscape = 0x26;
constexpr char16_t kLegacyDegreeSign = 0xFFB0;
constexpr char16_t kReplacementUnit = 0xFFFD;

inline bool Ok(int32_t status) { return status == STREAM_OK; }

void PutLE(uint8_t *bytes, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[i] = uint8_t(value >> (8 * i));
}
uint64_t GetLE(const uint8_t *bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value |= uint64_t(bytes[i]) << (8 * i);
  return value;
}

// Four little-endian bytes in one load where the machine is little-endian.
inline uint32_t LoadLE32(const uint8_t *bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  } else {
    return uint32_t(GetLE(bytes, 4));
  }
}

// Reads count (<= 8) bytes from the buffer back-end into a little-endian value. Nearly every value lies
// whole inside the window and is taken from there at once; only one that straddles the window's end
// goes through the refilling copy.
inline int32_t ReadBufferValue(ReadStreamDetails *stream, int count, uint64_t *value) {
  if (Ok(stream->Status) && stream->WindowEnd - stream->ReadPosition >= count) {
    *value = GetLE(stream->ReadPosition, count);
    stream->ReadPosition += count;
    return stream->Status;
  }
  uint8_t bytes[8] = {};
  ReadBytesFromStreamBuffer(stream, bytes, uint32_t(count));
  if (Ok(stream->Status)) *value = GetLE(bytes, count);
  return stream->Status;
}

// One byte of the buffer back-end, from the window when it holds one.
inline int32_t ReadBufferByte(ReadStreamDetails *stream, uint8_t *byte) {
  if (Ok(stream->Status) && stream->ReadPosition < stream->WindowEnd) {
    *byte = *stream->ReadPosition++;
    return stream->Status;
  }
  return ReadBytesFromStreamBuffer(stream, byte, 1);
}

int32_t WriteBufferValue(WriteStreamDetails *stream, uint64_t value, int count) {
  uint8_t bytes[8];
  PutLE(bytes, value, count);
  return WriteBytesToStreamBuffer(stream, bytes, uint32_t(count));
}

// The 4-byte long through its callback or the buffer, for the readers that narrow it.
int32_t ReadRawLong(ReadStreamDetails *stream, const char16_t *name, int32_t *value) {
  if (stream->ReadLong) {
    stream->Status = stream->ReadLong(stream, name, value);
  } else if (stream->Refill) {
    uint64_t raw = 0;
    if (Ok(ReadBufferValue(stream, 4, &raw))) *value = int32_t(uint32_t(raw));
  } else {
    stream->Status = STREAM_Error;
  }
  if (Ok(stream->Status)) stream->BytesRead += 4;
  return stream->Status;
}

// ReadLongFromStream past its window fast path: a callback, a long across windows, or a failed stream.
[[gnu::noinline]] int32_t ReadLongThroughBackEnd(ReadStreamDetails *stream, const char16_t *name, int32_t *target) {
  if (!Ok(stream->Status)) return stream->Status;
  int32_t value = target ? *target : 0;
  if (Ok(ReadRawLong(stream, name, &value)) && target) *target = value;
  return stream->Status;
}

// Where a decoded text goes: a fixed buffer (cut at capacity - 1, the rest consumed) or a growing one.
class TextSink {
 public:
  TextSink(char16_t *buffer, int32_t capacity) : buffer_(buffer), capacity_(buffer ? capacity : 0) {}
  explicit TextSink(std::u16string *whole) : whole_(whole) {}

  void Put(char16_t unit) {
    if (whole_) {
      whole_->push_back(unit);
    } else if (length_ + 1 < capacity_) {
      buffer_[length_++] = unit;
    } else {
      cut_ = true;
    }
  }
  void Finish() {
    if (whole_ || capacity_ <= 0) return;
    // A cut between the two halves of a surrogate pair would leave half a character.
    if (cut_ && length_ > 0 && buffer_[length_ - 1] >= 0xD800 && buffer_[length_ - 1] <= 0xDBFF) --length_;
    buffer_[length_] = 0;
  }

 private:
  char16_t *buffer_ = nullptr;
  int32_t capacity_ = 0;
  int32_t length_ = 0;
  bool cut_ = false;
  std::u16string *whole_ = nullptr;
};

// Decodes one stored text into the sink by the stream's data version; ends early when the data end.
int32_t DecodeStreamText(ReadStreamDetails *stream, TextSink &sink) {
  const int64_t version = StreamDataVersion(stream);
  uint32_t units = 0;
  for (;;) {
    uint8_t byte = 0;
    if (!Ok(ReadBufferByte(stream, &byte))) break;
    char16_t unit;
    if (version < kTextEscapesFrom) {
      unit = char16_t(int16_t(int8_t(byte)));  // sign-extended: 0x80..0xFF become 0xFF80..0xFFFF
    } else if (byte != kTextEscape) {
      unit = byte;
    } else {
      uint8_t low = 0;
      if (!Ok(ReadBufferByte(stream, &low))) break;
      if (low == kTextEscape) {
        unit = u'&';
      } else {
        uint8_t high = 0;
        if (!Ok(ReadBufferByte(stream, &high))) break;
        unit = char16_t(low | (high << 8));
        if (version < kEscapedUnitsAsStoredFrom && unit >= 0xFF80) unit &= 0x00FF;
      }
    }
    if (unit == 0) break;
    sink.Put(unit);
    ++units;
  }
  sink.Finish();
  if (Ok(stream->Status)) stream->BytesRead += units + 1;
  return stream->Status;
}

// The "%%d" expansion of every U+FFB0 in a growing text.
void ReplaceDegreeSignsInWholeText(std::u16string &text) {
  for (size_t at = text.find(kLegacyDegreeSign); at != std::u16string::npos;
       at = text.find(kLegacyDegreeSign, at + 3)) {
    text.replace(at, 1, u"%%d");
  }
}

}  // namespace

// ---- Buffer back-end --------------------------------------------------------------------------------

int32_t InitWriteStreamToBuffer(WriteStreamDetails *stream, uint32_t size, uint32_t suppressIdentifiers,
                                StreamFlushFunc flush) {
  if (!stream) return STREAM_Error;
  *stream = WriteStreamDetails{};
  stream->SuppressIdentifiers = suppressIdentifiers;
  stream->Flush = flush;
  uint8_t *block = new (std::nothrow) uint8_t[size_t(size) + 10];
  if (!block) {
    // Without a buffer every field would be dropped silently: the stream fails instead.
    stream->Status = STREAM_Error;
    return STREAM_Error;
  }
  stream->Status = STREAM_OK;
  stream->BufferSize = size;
  stream->BufferStart = block;
  stream->FillPosition = block;
  stream->BufferEnd = block + size;
  return STREAM_OK;
}

int32_t WriteBytesToStreamBuffer(WriteStreamDetails *stream, const void *bytes, uint32_t count) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!stream->BufferStart || stream->BufferSize == 0) return stream->Status;
  const uint8_t *from = static_cast<const uint8_t *>(bytes);
  for (uint32_t i = 0; i < count; ++i) {
    *stream->FillPosition++ = from[i];
    if (stream->FillPosition >= stream->BufferEnd) {
      if (stream->Flush) stream->Status = stream->Flush(stream, stream->BufferSize);
      stream->FillPosition = stream->BufferStart;
    }
  }
  return stream->Status;
}

int32_t FreeWriteStreamToBuffer(WriteStreamDetails *stream) {
  if (!stream->BufferStart) return stream->Status;
  const uint32_t held = uint32_t(stream->FillPosition - stream->BufferStart);
  if (Ok(stream->Status) && held > 0 && stream->Flush) stream->Status = stream->Flush(stream, held);
  delete[] stream->BufferStart;
  // Fields written after this are dropped, never stored into the freed block.
  stream->BufferStart = stream->FillPosition = stream->BufferEnd = nullptr;
  stream->BufferSize = 0;
  return stream->Status;
}

int32_t ReadBytesFromStreamBuffer(ReadStreamDetails *stream, void *target, uint32_t count) {
  uint8_t *to = static_cast<uint8_t *>(target);
  while (count > 0 && Ok(stream->Status)) {
    // A refill may hand over an empty block; the next refill moves on along the container's chain.
    while (stream->ReadPosition >= stream->WindowEnd && Ok(stream->Status)) RefillReadStreamBuffer(stream);
    if (!Ok(stream->Status)) break;
    const size_t held = size_t(stream->WindowEnd - stream->ReadPosition);
    const uint32_t take = held < count ? uint32_t(held) : count;
    if (to) {
      std::memcpy(to, stream->ReadPosition, take);
      to += take;
    }
    stream->ReadPosition += take;
    count -= take;
  }
  return stream->Status;
}

int32_t RefillReadStreamBuffer(ReadStreamDetails *stream) {
  if (!Ok(stream->Status)) return stream->Status;
  stream->Status = stream->Refill ? stream->Refill(stream) : STREAM_Error;
  if (Ok(stream->Status)) stream->ReadPosition = stream->WindowStart;
  return stream->Status;
}

// ---- Primitive readers ------------------------------------------------------------------------------

int32_t ReadCharFromStream(ReadStreamDetails *stream, const char16_t *name, uint8_t *target) {
  if (!Ok(stream->Status)) return stream->Status;
  uint8_t value = target ? *target : 0;
  if (stream->ReadChar) {
    stream->Status = stream->ReadChar(stream, name, &value);
  } else if (stream->Refill) {
    uint64_t raw = 0;
    if (Ok(ReadBufferValue(stream, 1, &raw))) value = uint8_t(raw);
  } else {
    stream->Status = STREAM_Error;
  }
  if (Ok(stream->Status)) {
    stream->BytesRead += 1;
    if (target) *target = value;
  }
  return stream->Status;
}

int32_t ReadShortFromStream(ReadStreamDetails *stream, const char16_t *name, uint16_t *target) {
  if (!Ok(stream->Status)) return stream->Status;
  if (StreamDataVersion(stream) < kShortIsTwoBytesFrom) return ReadLongAsShortFromStream(stream, name, target);
  uint16_t value = target ? *target : 0;
  if (stream->ReadShort) {
    stream->Status = stream->ReadShort(stream, name, &value);
  } else if (stream->Refill) {
    uint64_t raw = 0;
    if (Ok(ReadBufferValue(stream, 2, &raw))) value = uint16_t(raw);
  } else {
    stream->Status = STREAM_Error;
  }
  if (Ok(stream->Status)) {
    stream->BytesRead += 2;
    if (target) *target = value;
  }
  return stream->Status;
}

int32_t ReadLongAsShortFromStream(ReadStreamDetails *stream, const char16_t *name, uint16_t *target) {
  if (!Ok(stream->Status)) return stream->Status;
  int32_t value = 0;
  if (Ok(ReadLongFromStream(stream, name, &value)) && target) *target = uint16_t(uint32_t(value) & 0xFFFF);
  return stream->Status;
}

int32_t ReadLongFromStream(ReadStreamDetails *stream, const char16_t *name, int32_t *target) {
  // Most of a library body is longs: one that lies whole in the buffer window is taken straight from it.
  if (Ok(stream->Status) && !stream->ReadLong && stream->Refill && stream->WindowEnd - stream->ReadPosition >= 4) {
    const int32_t value = int32_t(LoadLE32(stream->ReadPosition));
    stream->ReadPosition += 4;
    stream->BytesRead += 4;
    if (target) *target = value;
    return stream->Status;
  }
  return ReadLongThroughBackEnd(stream, name, target);
}

int32_t ReadFloatFromStream(ReadStreamDetails *stream, const char16_t *name, float *target) {
  if (!Ok(stream->Status)) return stream->Status;
  float value = target ? *target : 0.0f;
  if (stream->ReadFloat) {
    stream->Status = stream->ReadFloat(stream, name, &value);
  } else if (stream->Refill) {
    uint64_t raw = 0;
    if (Ok(ReadBufferValue(stream, 4, &raw))) {
      const uint32_t bits = uint32_t(raw);
      std::memcpy(&value, &bits, sizeof value);
    }
  } else {
    stream->Status = STREAM_Error;
  }
  if (Ok(stream->Status)) {
    stream->BytesRead += 4;
    if (target) *target = value;
  }
  return stream->Status;
}

int32_t ReadDoubleFromStream(ReadStreamDetails *stream, const char16_t *name, double *target) {
  if (!Ok(stream->Status)) return stream->Status;
  double value = target ? *target : 0.0;
  if (stream->ReadDouble) {
    stream->Status = stream->ReadDouble(stream, name, &value);
  } else if (stream->Refill) {
    uint64_t raw = 0;
    if (Ok(ReadBufferValue(stream, 8, &raw))) std::memcpy(&value, &raw, sizeof value);
  } else {
    stream->Status = STREAM_Error;
  }
  if (Ok(stream->Status)) {
    stream->BytesRead += 8;
    if (target) *target = value;
  }
  return stream->Status;
}

int32_t ReadDistanceFromStream(ReadStreamDetails *stream, const char16_t *name, double *target) {
  if (!Ok(ReadDoubleFromStream(stream, name, target))) return stream->Status;
  if (stream->DistanceFactor != 0.0 && target && StreamDataVersion(stream) >= kDistancesScaledFrom) {
    *target *= stream->DistanceFactor;
  }
  return stream->Status;
}

int32_t ReadPointFromStream(ReadStreamDetails *stream, const char16_t *name, sPoint *target) {
  if (!Ok(stream->Status)) return stream->Status;
  double xyz[3] = {};
  if (target) {
    xyz[0] = target->x;
    xyz[1] = target->y;
    xyz[2] = target->z;
  }
  for (int32_t i = 0; i < 3; ++i) {
    BeginReadStreamElement(stream, name, i);
    ReadDistanceFromStream(stream, name, &xyz[i]);
    EndReadStreamElement(stream, name, i);
  }
  if (Ok(stream->Status) && target) *target = sPoint{xyz[0], xyz[1], xyz[2]};
  return stream->Status;
}

int32_t ReadStringFromStream(ReadStreamDetails *stream, const char16_t *name, char16_t *buffer, int32_t capacity) {
  if (!Ok(stream->Status)) return stream->Status;
  if (stream->ReadString) {
    if (buffer && capacity > 0) {
      stream->Status = stream->ReadString(stream, name, buffer, capacity);
    } else {
      char16_t scratch[1] = {0};  // nowhere to store: the field is read and dropped
      stream->Status = stream->ReadString(stream, name, scratch, 1);
    }
  } else if (stream->Refill) {
    ReadStringFromStreamBuffer(stream, buffer, capacity);
  } else {
    stream->Status = STREAM_Error;
  }
  return ReplaceLegacyDegreeSigns(stream, buffer, capacity);
}

int32_t ReadsCharFromStream(ReadStreamDetails *stream, const char16_t *name, sChar **target) {
  if (!Ok(stream->Status)) return stream->Status;
  std::u16string text;
  if (stream->IsJson) {
    // A JSON text is taken whole: an sChar has no fixed capacity.
    stream->Status = ReadJsonTextFromStream(stream, name, &text);
  } else if (stream->ReadString) {
    text.assign(size_t(kStreamTextChars), u'\0');
    stream->Status = stream->ReadString(stream, name, text.data(), kStreamTextChars);
    text.resize(WStrLen(text.c_str()));
  } else if (stream->Refill) {
    // Decoded whole: an sChar has no fixed capacity, so nothing of a long text is lost.
    TextSink sink(&text);
    DecodeStreamText(stream, sink);
  } else {
    stream->Status = STREAM_Error;
  }
  if (Ok(stream->Status)) ReplaceDegreeSignsInWholeText(text);
  if (target) CopyTosChar(SCHAR_TAG, target, text.c_str());
  return stream->Status;
}

int32_t ReadOptionalsCharFromStream(ReadStreamDetails *stream, const char16_t *name, sChar **target) {
  if (!Ok(stream->Status)) return stream->Status;
  if (StreamDataVersion(stream) < kOptionalTextFlagBefore) {
    int32_t present = 0;
    if (!Ok(ReadLongFromStream(stream, name, &present))) return stream->Status;
    if (present == 0) {
      if (target) DropsChar(target);
      return stream->Status;
    }
  }
  return ReadsCharFromStream(stream, name, target);
}

// ---- Primitive writers ------------------------------------------------------------------------------

int32_t WriteCharToStream(WriteStreamDetails *stream, const char16_t *name, uint8_t value) {
  if (!Ok(stream->Status)) return stream->Status;
  if (stream->WriteChar) {
    stream->Status = stream->WriteChar(stream, name, value);
  } else if (stream->BufferSize != 0) {
    WriteBufferValue(stream, value, 1);
  }
  if (Ok(stream->Status)) stream->BytesWritten += 1;
  return stream->Status;
}

int32_t WriteShortToStream(WriteStreamDetails *stream, const char16_t *name, uint16_t value) {
  if (!Ok(stream->Status)) return stream->Status;
  if (stream->WriteShort) {
    stream->Status = stream->WriteShort(stream, name, value);
  } else if (stream->BufferSize != 0) {
    WriteBufferValue(stream, value, 2);
  }
  if (Ok(stream->Status)) stream->BytesWritten += 2;
  return stream->Status;
}

int32_t WriteLongToStream(WriteStreamDetails *stream, const char16_t *name, int32_t value) {
  if (!Ok(stream->Status)) return stream->Status;
  if (stream->WriteLong) {
    stream->Status = stream->WriteLong(stream, name, value);
  } else if (stream->BufferSize != 0) {
    WriteBufferValue(stream, uint32_t(value), 4);
  }
  if (Ok(stream->Status)) stream->BytesWritten += 4;
  return stream->Status;
}

int32_t WriteFloatToStream(WriteStreamDetails *stream, const char16_t *name, float value) {
  if (!Ok(stream->Status)) return stream->Status;
  if (stream->WriteFloat) {
    stream->Status = stream->WriteFloat(stream, name, value);
  } else if (stream->BufferSize != 0) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    WriteBufferValue(stream, bits, 4);
  }
  if (Ok(stream->Status)) stream->BytesWritten += 4;
  return stream->Status;
}

int32_t WriteDoubleToStream(WriteStreamDetails *stream, const char16_t *name, double value) {
  if (!Ok(stream->Status)) return stream->Status;
  if (stream->WriteDouble) {
    stream->Status = stream->WriteDouble(stream, name, value);
  } else if (stream->BufferSize != 0) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    WriteBufferValue(stream, bits, 8);
  }
  if (Ok(stream->Status)) stream->BytesWritten += 8;
  return stream->Status;
}

int32_t WriteDistanceToStream(WriteStreamDetails *stream, const char16_t *name, double value) {
  return WriteDoubleToStream(stream, name, stream->DistanceFactor != 0.0 ? value * stream->DistanceFactor : value);
}

int32_t WritePointToStream(WriteStreamDetails *stream, const char16_t *name, const sPoint *point) {
  if (!Ok(stream->Status)) return stream->Status;
  // A missing point is written as the origin so that the positional form stays in step.
  const sPoint p = point ? *point : sPoint{0.0, 0.0, 0.0};
  BeginWriteStreamArray(stream, name, false);
  WriteDistanceToStream(stream, name, p.x);
  WriteDistanceToStream(stream, name, p.y);
  WriteDistanceToStream(stream, name, p.z);
  EndWriteStreamArray(stream, name, false);
  return stream->Status;
}

int32_t WriteStringToStream(WriteStreamDetails *stream, const char16_t *name, const char16_t *text) {
  if (!Ok(stream->Status)) return stream->Status;
  if (stream->WriteString) {
    stream->Status = stream->WriteString(stream, name, text ? text : u"");
  } else if (stream->BufferSize != 0) {
    WriteStringToStreamBuffer(stream, text);
  }
  return stream->Status;
}

int32_t WritesCharToStream(WriteStreamDetails *stream, const char16_t *name, const sChar *text) {
  return WriteStringToStream(stream, name, sCharPtr(text));
}

// ---- Binary text codec ------------------------------------------------------------------------------

int32_t WriteStringToStreamBuffer(WriteStreamDetails *stream, const char16_t *text) {
  if (!Ok(stream->Status)) return stream->Status;
  uint32_t units = 0;
  for (const char16_t *p = text; p && *p && Ok(stream->Status); ++p, ++units) {
    char16_t unit = *p;
    // The only encoding of such a unit (26 26 hi) reads back as "&" and another unit, and the format
    // has no other escape: it is stored as U+FFFD, a visible loss instead of two wrong characters.
    if ((unit & 0xFF00) != 0 && (unit & 0x00FF) == kTextEscape) unit = kReplacementUnit;
    uint8_t bytes[3];
    uint32_t count = 0;
    if ((unit & 0xFF00) != 0) {
      bytes[count++] = kTextEscape;
      bytes[count++] = uint8_t(unit & 0xFF);
      bytes[count++] = uint8_t(unit >> 8);
    } else if (unit == u'&') {
      bytes[count++] = kTextEscape;
      bytes[count++] = kTextEscape;
    } else {
      bytes[count++] = uint8_t(unit);
    }
    WriteBytesToStreamBuffer(stream, bytes, count);
  }
  const uint8_t terminator = 0;
  WriteBytesToStreamBuffer(stream, &terminator, 1);
  if (Ok(stream->Status)) stream->BytesWritten += units + 1;
  return stream->Status;
}

int32_t ReadStringFromStreamBuffer(ReadStreamDetails *stream, char16_t *buffer, int32_t capacity) {
  if (!Ok(stream->Status)) return stream->Status;
  TextSink sink(buffer, capacity);
  return DecodeStreamText(stream, sink);
}

// ---- Legacy text rules ------------------------------------------------------------------------------

int32_t ReplaceLegacyDegreeSigns(ReadStreamDetails *stream, char16_t *text, int32_t capacity) {
  if (!Ok(stream->Status) || !text || capacity <= 0) return stream->Status;
  size_t length = WStrLen(text);
  if (length >= size_t(capacity)) length = size_t(capacity) - 1;
  std::u16string expanded(text, length);
  if (expanded.find(kLegacyDegreeSign) == std::u16string::npos) return stream->Status;
  ReplaceDegreeSignsInWholeText(expanded);
  const size_t keep = WStrCutLength(expanded.data(), expanded.size(), size_t(capacity) - 1);
  std::memcpy(text, expanded.data(), keep * sizeof(char16_t));
  text[keep] = 0;
  return stream->Status;
}

int32_t ConvertLegacyLineBreaks(ReadStreamDetails *stream, sChar **text) {
  if (!text || StreamDataVersion(stream) >= kLineBreaksStoredFrom || sCharLen(*text) == 0) return 1;
  std::u16string s = sCharPtr(*text);
  bool changed = false;
  for (size_t at = s.find(u"   "); at != std::u16string::npos; at = s.find(u"   ")) {
    size_t end = at;
    while (end < s.size() && s[end] == u' ') ++end;
    s.replace(at, end - at, u"\r\n");
    changed = true;
  }
  if (changed) CopyTosChar(SCHAR_TAG, text, s.c_str());
  return 1;
}
