// The stream layer core: the byte form of primitives and texts, decoding by data version, the buffer
// flushes, failed and back-end-less streams, cut texts and the legacy text rules.
#include "tests/db/StreamFixture.h"

#include "clay/CLAY_SCHAR.h"
#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Newer than every version boundary tested below, so a read with kVersion takes none of the legacy
// paths. Tests of old forms pass their own version.
constexpr int32_t kVersion = 180147;

// Writes a single text field and returns all it produced, the closing zero byte included, so cases
// can compare whole byte strings.
Bytes WrittenText(const char16_t *text) {
  BinaryWriter w;
  EXPECT_EQ(WriteStringToStream(&w.ws, u"T", text), 1);
  return w.Finish();
}

// The buffer starts full of question marks, so a reader that forgot the terminator would return
// them as part of the text. The window limits how many bytes each refill hands over; the default
// holds any text used here in one piece.
std::u16string ReadText(const Bytes &bytes, int32_t version, int32_t capacity = 256, size_t window = 1 << 20) {
  BinaryReader r(bytes, version, window);
  std::u16string buffer(size_t(capacity), u'?');
  EXPECT_EQ(ReadStringFromStream(&r.rs, u"T", buffer.data(), capacity), 1);
  return std::u16string(buffer.c_str());
}

}  // namespace

// Units up to U+00FF take one byte, while higher ones take 0x26 and then the unit, low byte first:
// U+03A9 becomes 26 A9 03. A literal ampersand is doubled, which is why a unit with the low byte
// 0x26 has no form of its own. A surrogate pair is two escapes, and the 0x00 inside the second one
// (26 00 DE) must not be taken for the end of the text.
TEST(StreamText, BinaryFormOfTexts) {
  struct Case {
    const char16_t *text;
    Bytes bytes;
    std::u16string readBack;
  } cases[] = {
      {u"A&B", {0x41, 0x26, 0x26, 0x42, 0x00}, u"A&B"},
      {u"\u00E9", {0xE9, 0x00}, u"\u00E9"},
      {u"\u03A9", {0x26, 0xA9, 0x03, 0x00}, u"\u03A9"},
      // No readable form (26 26 04 would read as "&" and U+0004): stored as U+FFFD.
      {u"\u0426", {0x26, 0xFD, 0xFF, 0x00}, u"\uFFFD"},
      {u"x\u2026", {0x78, 0x26, 0xFD, 0xFF, 0x00}, u"x\uFFFD"},
      {u"", {0x00}, u""},
      {nullptr, {0x00}, u""},
      {u"\U0001F600", {0x26, 0x3D, 0xD8, 0x26, 0x00, 0xDE, 0x00}, u"\U0001F600"},
  };
  for (const Case &c : cases) {
    const Bytes bytes = WrittenText(c.text);
    EXPECT_EQ(bytes, c.bytes) << (c.text ? Utf16ToUtf8(c.text) : "null");
    // Whole in one window, and with every escape split over windows.
    for (size_t window : {size_t(1 << 20), size_t(1), size_t(2)})
      EXPECT_EQ(ReadText(bytes, kVersion, 256, window), c.readBack) << window;
  }
  // A null sChar is the empty text too, and reads back as an empty sChar.
  BinaryWriter w;
  WritesCharToStream(&w.ws, u"S", nullptr);
  EXPECT_EQ(w.Finish(), Bytes{0x00});
  BinaryReader r(Bytes{0x00}, kVersion);
  // Starts as null, so the non-null empty text checked below must come from the reader. The caller
  // owns the result and releases it with DropsChar.
  sChar *s = nullptr;
  EXPECT_EQ(ReadsCharFromStream(&r.rs, u"S", &s), 1);
  EXPECT_EQ(std::u16string(sCharPtr(s)), u"");
  DropsChar(&s);
}

// Two boundaries matter, each tested on both sides. From 755 on, 0x26 starts an escape; before
// that it is a plain ampersand and a byte from 0x80 up is sign-extended, so 0xB0 becomes U+FFB0.
// From 92200 on, escaped units keep their high byte. The degree sign rule runs on the decoded
// unit: U+FFB0 expands to "%%d", but the U+00B0 that version 92199 yields does not.
TEST(StreamText, DecodingFollowsTheDataVersion) {
  struct Case {
    Bytes bytes;
    int32_t version;
    std::u16string text;
  } cases[] = {
      {{0x26, 0xB0, 0xFF, 0x00}, 92199, u"\u00B0"},  // escaped 0xFF80.. lose their high byte
      {{0x26, 0xB0, 0xFF, 0x00}, 92200, u"%%d"},     // U+FFB0 as stored, then the legacy degree sign
      {{0x26, 0xB0, 0xFF, 0x00}, -92200, u"%%d"},    // a pre-release version reads as its absolute value
      {{0x26, 0x7F, 0xFF, 0x00}, 92199, u"\uFF7F"},
      {{0xE9, 0x00}, 754, u"\uFFE9"},                // no escapes, bytes sign-extended
      {{0xE9, 0x00}, 755, u"\u00E9"},
      {{0x26, 0xB0, 0x00}, 754, u"&%%d"},
      {{0x41, 0x26, 0x26, 0x42, 0x00}, 755, u"A&B"},
  };
  for (const Case &c : cases) EXPECT_EQ(ReadText(c.bytes, c.version), c.text) << c.version;
}

// Capacity counts the terminator, so 5 leaves room for four units. With capacity 4 the second text
// could hold a, b and the high surrogate, which is dropped rather than left alone. In the third,
// "a" and one "%%d" fill the four units and the second expansion finds no room.
TEST(StreamText, LongTextIsCutAndTheNextFieldStillReads) {
  BinaryWriter w;
  WriteStringToStream(&w.ws, u"T", u"abcdefgh");
  WriteStringToStream(&w.ws, u"T", u"ab\U0001F600cd");  // a surrogate pair across the cut
  WriteStringToStream(&w.ws, u"T", u"a\uFFB0\uFFB0");  // "%%d" expansion stops at the capacity
  WriteLongToStream(&w.ws, u"L", 77);
  BinaryReader r(w.Finish(), kVersion, 3);
  char16_t buffer[5];
  EXPECT_EQ(ReadStringFromStream(&r.rs, u"T", buffer, 5), 1);
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  EXPECT_EQ(ReadStringFromStream(&r.rs, u"T", buffer, 4), 1);
  EXPECT_EQ(std::u16string(buffer), u"ab") << "half a pair is dropped";
  EXPECT_EQ(ReadStringFromStream(&r.rs, u"T", buffer, 5), 1);
  EXPECT_EQ(std::u16string(buffer), u"a%%d");
  // The 77 comes back only if each cut text was still consumed up to its zero byte; stopping at
  // the capacity would leave text bytes to be read as this long.
  int32_t value = 0;
  EXPECT_EQ(ReadLongFromStream(&r.rs, u"L", &value), 1);
  EXPECT_EQ(value, 77);
}

// Unlike the fixed buffer, an sChar has to grow. The field takes 4999 + 3 + 1 = 5003 bytes, so
// windows of 1000 need six refills, and expanding the last unit to three makes the result 5002
// units, longer than the text that was written.
TEST(StreamText, SCharKeepsAWholeLongText) {
  std::u16string text(5000, u'x');
  text[4999] = 0xFFB0;
  BinaryWriter w;
  WriteStringToStream(&w.ws, u"T", text.c_str());
  BinaryReader r(w.Finish(), kVersion, 1000);
  sChar *s = nullptr;
  EXPECT_EQ(ReadsCharFromStream(&r.rs, u"T", &s), 1);
  EXPECT_EQ(std::u16string(sCharPtr(s)), std::u16string(4999, u'x') + u"%%d");
  DropsChar(&s);
}

TEST(StreamPrimitives, LittleEndianBytesAndReadBackAcrossWindows) {
  BinaryWriter w;
  WriteCharToStream(&w.ws, u"C", 0xAB);
  WriteShortToStream(&w.ws, u"S", 0x1234);
  WriteLongToStream(&w.ws, u"L", -2);
  WriteFloatToStream(&w.ws, u"F", 1.5f);
  WriteDoubleToStream(&w.ws, u"D", -0.1);
  // Three different values with mixed signs, so swapped coordinates would show up in the byte
  // comparison.
  const sPoint p{1.0, -2.0, 3.5};
  WritePointToStream(&w.ws, u"P", &p);
  const Bytes bytes = w.Finish();
  const Bytes expected = Concat({{0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F},
                                 DoubleBytes(-0.1), DoubleBytes(1.0), DoubleBytes(-2.0), DoubleBytes(3.5)});
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(w.ws.BytesWritten, bytes.size());

  // The fields take 43 bytes. A window of 1 splits every multi-byte value, 3 cuts the long that
  // starts at offset 3, 7 cuts the double at offset 11, and 4096 holds everything at once.
  for (size_t window : {size_t(1), size_t(3), size_t(7), size_t(4096)}) {
    BinaryReader r(bytes, kVersion, window);
    uint8_t c = 0;
    uint16_t s = 0;
    int32_t l = 0;
    float f = 0;
    double d = 0;
    sPoint q{};
    ReadCharFromStream(&r.rs, u"C", &c);
    ReadShortFromStream(&r.rs, u"S", &s);
    ReadLongFromStream(&r.rs, u"L", &l);
    ReadFloatFromStream(&r.rs, u"F", &f);
    ReadDoubleFromStream(&r.rs, u"D", &d);
    EXPECT_EQ(ReadPointFromStream(&r.rs, u"P", &q), 1) << window;
    EXPECT_EQ(c, 0xAB);
    EXPECT_EQ(s, 0x1234);
    EXPECT_EQ(l, -2);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -0.1);
    EXPECT_EQ(q.x, 1.0);
    EXPECT_EQ(q.y, -2.0);
    EXPECT_EQ(q.z, 3.5);
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(ReadCharFromStream(&r.rs, u"C", &c), -1) << "past the end";
  }
}

// Up to version 503 a short fills four bytes and its upper half is ignored: 34 12 FF FF reads as
// 0x1234. From 504 on it takes two, so the same bytes give 0x1234 and then 0xFFFF, with four bytes
// left. ReadLongAsShortFromStream takes those four whatever the version.
TEST(StreamPrimitives, ShortsOfOldDataTakeFourBytes) {
  const Bytes bytes = {0x34, 0x12, 0xFF, 0xFF, 0x07, 0x00, 0x00, 0x00};
  {
    BinaryReader r(bytes, 503);
    uint16_t s = 0, t = 0;
    EXPECT_EQ(ReadShortFromStream(&r.rs, u"S", &s), 1);
    EXPECT_EQ(ReadShortFromStream(&r.rs, u"S", &t), 1);
    EXPECT_EQ(s, 0x1234);
    EXPECT_EQ(t, 7);
    EXPECT_EQ(r.Remaining(), 0u);
  }
  {
    BinaryReader r(bytes, 504);
    uint16_t s = 0, t = 0;
    ReadShortFromStream(&r.rs, u"S", &s);
    ReadShortFromStream(&r.rs, u"S", &t);
    EXPECT_EQ(s, 0x1234);
    EXPECT_EQ(t, 0xFFFF);
    EXPECT_EQ(r.Remaining(), 4u);
    uint16_t u = 0;
    EXPECT_EQ(ReadLongAsShortFromStream(&r.rs, u"U", &u), 1) << "a legacy long narrowed at any version";
    EXPECT_EQ(u, 7);
  }
}

// The writer stores 2.0 * 0.5 = 1.0, and the reader turns it back into 1.0 * 2.0 = 2.0. Reading
// scales only from version 100500 on, compared by absolute value, so 100499 returns the stored
// 1.0.
TEST(StreamPrimitives, DistancesAreScaledByBothFactors) {
  BinaryWriter w;
  w.ws.DistanceFactor = 0.5;
  WriteDistanceToStream(&w.ws, u"D", 2.0);
  WriteDoubleToStream(&w.ws, u"P", 2.0);  // plain doubles are never scaled
  const Bytes bytes = w.Finish();
  EXPECT_EQ(bytes, Concat({DoubleBytes(1.0), DoubleBytes(2.0)}));
  struct Case {
    int32_t version;
    double distance;
  } cases[] = {{100500, 2.0}, {-100500, 2.0}, {100499, 1.0}};
  for (const Case &c : cases) {
    BinaryReader r(bytes, c.version);
    r.rs.DistanceFactor = 2.0;
    double d = 0, p = 0;
    ReadDistanceFromStream(&r.rs, u"D", &d);
    ReadDoubleFromStream(&r.rs, u"P", &p);
    EXPECT_EQ(d, c.distance) << c.version;
    EXPECT_EQ(p, 2.0);
  }
}

// A failed stream leaves every target as it was and writes nothing.
TEST(StreamPrimitives, FailedStreamTouchesNothing) {
  // Plenty of data is available, so each -1 below can only come from the status and not from
  // running out of bytes.
  BinaryReader r(Bytes(64, 0x41), kVersion);
  r.rs.Status = -1;
  uint8_t c = 9;
  uint16_t s = 9, t = 9;
  int32_t l = 9;
  float f = 9;
  double d = 9, e = 9;
  sPoint p{9, 9, 9};
  char16_t text[4] = u"old";
  sChar *sc = nullptr;
  CopyTosChar(SCHAR_TAG, &sc, u"kept");
  EXPECT_EQ(ReadCharFromStream(&r.rs, u"x", &c), -1);
  EXPECT_EQ(ReadShortFromStream(&r.rs, u"x", &s), -1);
  EXPECT_EQ(ReadLongAsShortFromStream(&r.rs, u"x", &t), -1);
  EXPECT_EQ(ReadLongFromStream(&r.rs, u"x", &l), -1);
  EXPECT_EQ(ReadFloatFromStream(&r.rs, u"x", &f), -1);
  EXPECT_EQ(ReadDoubleFromStream(&r.rs, u"x", &d), -1);
  EXPECT_EQ(ReadDistanceFromStream(&r.rs, u"x", &e), -1);
  EXPECT_EQ(ReadPointFromStream(&r.rs, u"x", &p), -1);
  EXPECT_EQ(ReadStringFromStream(&r.rs, u"x", text, 4), -1);
  EXPECT_EQ(ReadsCharFromStream(&r.rs, u"x", &sc), -1);
  // Ten numbers that all started as 9, hence 90 when none was changed.
  EXPECT_EQ(c + s + t + l + f + d + e + p.x + p.y + p.z, 90);
  EXPECT_EQ(std::u16string(text), u"old");
  EXPECT_EQ(std::u16string(sCharPtr(sc)), u"kept");
  DropsChar(&sc);
  EXPECT_EQ(r.Remaining(), 64u);

  BinaryWriter w;
  // A value other than -1 shows that the writers hand back the stored status itself rather than a
  // general failure code.
  w.ws.Status = -16;
  EXPECT_EQ(WriteLongToStream(&w.ws, u"L", 1), -16);
  EXPECT_EQ(WriteStringToStream(&w.ws, u"T", u"abc"), -16);
  EXPECT_EQ(WritePointToStream(&w.ws, u"P", &p), -16);
  EXPECT_EQ(w.ws.FillPosition, w.ws.BufferStart);
  EXPECT_EQ(w.Finish(), Bytes{});
  EXPECT_TRUE(w.sink.flushes.empty());
}

// A truncated field fails with -1 and leaves its target as it was.
TEST(StreamPrimitives, TruncatedFieldFailsWithoutPartialValue) {
  // One byte short of a long, so the reader must collect all four bytes before it stores anything.
  BinaryReader r(Bytes{0x01, 0x02, 0x03}, kVersion);
  int32_t l = 5;
  EXPECT_EQ(ReadLongFromStream(&r.rs, u"L", &l), -1);
  EXPECT_EQ(l, 5);
  // Enough data for x but not for y. The x that was read must not reach the target.
  BinaryReader r2(DoubleBytes(4.0), kVersion);
  sPoint p{1, 1, 1};
  EXPECT_EQ(ReadPointFromStream(&r2.rs, u"P", &p), -1);
  EXPECT_EQ(p.x, 1.0) << "a point is stored whole or not at all";
  // The data end inside an escape, after 0x26 and one of its two bytes. Unlike a number, a text
  // target is overwritten even on failure: it keeps the units decoded so far and is terminated.
  BinaryReader r3(Bytes{0x41, 0x26, 0x42}, kVersion);
  char16_t text[8];
  EXPECT_EQ(ReadStringFromStream(&r3.rs, u"T", text, 8), -1);
  EXPECT_EQ(std::u16string(text), u"A") << "the text ends where the data end";
}

TEST(StreamPrimitives, StreamWithoutBackEnd) {
  ReadStreamDetails rs;
  rs.Status = 1;
  rs.DataVersion = kVersion;
  int32_t l = 3;
  EXPECT_EQ(ReadLongFromStream(&rs, u"L", &l), -1);
  EXPECT_EQ(l, 3);
  // Set again so that the next read starts from a good status and its failure comes from the
  // missing back-end.
  rs.Status = 1;
  sChar *s = nullptr;
  CopyTosChar(SCHAR_TAG, &s, u"old");
  EXPECT_EQ(ReadsCharFromStream(&rs, u"S", &s), -1);
  // Compare FailedStreamTouchesNothing, where a stream that had already failed kept the old text.
  // Here the status was good on entry and the old text is replaced.
  EXPECT_EQ(std::u16string(sCharPtr(s)), u"") << "the one reader that stores the empty text";
  DropsChar(&s);

  WriteStreamDetails ws;
  ws.Status = 1;
  EXPECT_EQ(WriteLongToStream(&ws, u"L", 1), 1) << "a writer without a back-end drops the field";
  EXPECT_EQ(WriteStringToStream(&ws, u"T", u"x"), 1);
}

// A full buffer of 30720 bytes goes out as one flush and the rest follows when the stream is
// finished: 30721 bytes give 30720 and 1. An exact multiple adds no empty flush at the end, and a
// stream without data never calls the sink.
TEST(StreamBuffer, FlushesAtTheBufferSizeAndAtTheEnd) {
  struct Case {
    uint32_t bytes;
    std::vector<uint32_t> flushes;
  } cases[] = {{30720, {30720}}, {30721, {30720, 1}}, {61440, {30720, 30720}}, {5, {5}}, {0, {}}};
  for (const Case &c : cases) {
    BinaryWriter w;
    const Bytes data(c.bytes, 0x5A);
    WriteBytesToStreamBuffer(&w.ws, data.data(), c.bytes);
    EXPECT_EQ(w.Finish().size(), c.bytes);
    EXPECT_EQ(w.sink.flushes, c.flushes) << c.bytes;
  }
}

TEST(StreamBuffer, FailedFlushStopsLaterFields) {
  // With a buffer of 8, the ten bytes below force one flush in the middle of the call. The sink
  // records that flush and then reports failure.
  BinaryWriter w(8);
  w.sink.result = -1;
  const Bytes data(10, 1);
  EXPECT_EQ(WriteBytesToStreamBuffer(&w.ws, data.data(), 10), -1);
  EXPECT_EQ(w.ws.FillPosition - w.ws.BufferStart, 2) << "the rest of the same call is still stored";
  EXPECT_EQ(WriteLongToStream(&w.ws, u"L", 1), -1);
  // Freeing returns the earlier failure and discards the two bytes still in the buffer.
  EXPECT_EQ(FreeWriteStreamToBuffer(&w.ws), -1);
  EXPECT_EQ(w.sink.flushes, std::vector<uint32_t>{8}) << "no flush of a failed stream";
  EXPECT_EQ(WriteLongToStream(&w.ws, u"L", 1), -1);
}

// The late write still returns 1, so its result does not tell the caller that the field was lost.
// Only the unchanged sink size shows it.
TEST(StreamBuffer, FieldsAfterFreeAreDropped) {
  BinaryWriter w;
  WriteLongToStream(&w.ws, u"L", 1);
  EXPECT_EQ(w.Finish().size(), 4u);
  EXPECT_EQ(WriteLongToStream(&w.ws, u"L", 2), 1);
  EXPECT_EQ(w.sink.bytes.size(), 4u);
}

// Each call moves on to the next window whether or not the current one was read, so calling it
// with unread bytes skips them. At the end of the data it keeps returning -1.
TEST(StreamBuffer, RefillStepOnItsOwn) {
  BinaryReader r(Bytes{1, 2}, kVersion, 1);
  EXPECT_EQ(RefillReadStreamBuffer(&r.rs), 1);
  EXPECT_EQ(*r.rs.ReadPosition, 1);
  EXPECT_EQ(RefillReadStreamBuffer(&r.rs), 1);
  EXPECT_EQ(*r.rs.ReadPosition, 2);
  EXPECT_EQ(RefillReadStreamBuffer(&r.rs), -1);
  EXPECT_EQ(RefillReadStreamBuffer(&r.rs), -1);
  r.rs.Refill = nullptr;
  // The refills above ran into the end of the data, so the status is made good again to let the
  // null Refill alone cause the failure.
  r.rs.Status = 1;
  EXPECT_EQ(RefillReadStreamBuffer(&r.rs), -1) << "without a refill";
}

// Up to version 301 a long precedes the text: 0 means no text and sets the target to null, 1 means
// a text follows. From 302 on the text stands alone.
TEST(StreamLegacyText, OptionalTextsOfOldData) {
  BinaryWriter w;
  WriteLongToStream(&w.ws, u"O", 0);
  WriteLongToStream(&w.ws, u"O", 1);
  WriteStringToStream(&w.ws, u"O", u"here");
  const Bytes bytes = w.Finish();
  BinaryReader r(bytes, 301);
  sChar *a = nullptr, *b = nullptr;
  CopyTosChar(SCHAR_TAG, &a, u"dropped");
  EXPECT_EQ(ReadOptionalsCharFromStream(&r.rs, u"O", &a), 1);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(ReadOptionalsCharFromStream(&r.rs, u"O", &b), 1);
  EXPECT_EQ(std::u16string(sCharPtr(b)), u"here");
  DropsChar(&b);

  // Only three bytes, too few for a leading long, so the read succeeds only if no flag is
  // expected.
  BinaryReader r2(Bytes{0x68, 0x69, 0x00}, 302);
  EXPECT_EQ(ReadOptionalsCharFromStream(&r2.rs, u"O", &b), 1);
  EXPECT_EQ(std::u16string(sCharPtr(b)), u"hi");
  DropsChar(&b);
}

// A run of three or more spaces becomes a single line break, so four or five spaces leave none
// behind, while two stay as they are. The rule ends with version 180137 and takes the absolute
// value of the version.
TEST(StreamLegacyText, ThreeSpacesBecomeALineBreakInOldData) {
  struct Case {
    int32_t version;
    const char16_t *text;
    const char16_t *result;
  } cases[] = {
      {180137, u"two   words", u"two\r\nwords"},
      {180137, u"a    b     c", u"a\r\nb\r\nc"},
      {180137, u"two  words", u"two  words"},
      {180137, u"end   ", u"end\r\n"},
      {180138, u"two   words", u"two   words"},
      {-180137, u"x   y", u"x\r\ny"},
  };
  for (const Case &c : cases) {
    // The conversion works on a text already in memory and needs only the version, so no back-end
    // is set up.
    ReadStreamDetails rs;
    rs.Status = 1;
    rs.DataVersion = c.version;
    sChar *s = nullptr;
    CopyTosChar(SCHAR_TAG, &s, c.text);
    EXPECT_EQ(ConvertLegacyLineBreaks(&rs, &s), 1);
    EXPECT_EQ(std::u16string(sCharPtr(s)), c.result) << c.version;
    DropsChar(&s);
  }
  ReadStreamDetails rs;
  // Old enough for the conversion to apply, so null is handled as a text and not skipped because
  // of the version.
  rs.DataVersion = 100;
  sChar *none = nullptr;
  EXPECT_EQ(ConvertLegacyLineBreaks(&rs, &none), 1);
  EXPECT_EQ(none, nullptr);
}
