// Unit-scaled and compound fields in the binary form: the angle reading rule, colours, lists of longs,
// CAD object identifiers with their legacy forms, and the refusal of JSON forms not built yet.
#include "tests/db/StreamFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Above the boundaries 92200 and 100600 tested below, so identifiers read with it carry a stored
// type.
constexpr int32_t kVersion = 180147;

// Builds expected data without using the stream writers, so a mistake in them cannot cancel out.
// Negative values go in as two's complement: -10 becomes F6 FF FF FF.
Bytes Longs(std::initializer_list<int32_t> values) {
  Bytes b;
  for (int32_t v : values) {
    Bytes le = LE(uint32_t(v), 4);
    b.insert(b.end(), le.begin(), le.end());
  }
  return b;
}

// Payload bytes count up from the seed, so a shifted or partly copied payload differs from the
// expected one. Targets get another seed than the data, which makes leftovers visible.
CADObjectIdentifier Identifier(uint16_t type, uint8_t seed) {
  CADObjectIdentifier id{};
  id.Valid = 1;
  id.ObjectType = type;
  for (size_t i = 0; i < kCADObjectIdentifierPayloadBytes; ++i) id.Payload[i] = uint8_t(seed + i);
  return id;
}

}  // namespace

// The division applies strictly beyond 360000 in either direction and truncates toward zero, so
// 360001 gives 360. In single precision 1000000999 would round to 1000001024 and give 1000001.
// INT_MIN is included because its absolute value does not fit an int32_t.
TEST(StreamFields, AngleReadingRule) {
  struct Case {
    int32_t stored;
    int32_t read;
  } cases[] = {
      {90000000, 90000},       // beyond 360 degrees: a legacy value, divided by 1000
      {-90000000, -90000},
      {360000, 360000},        // 360 degrees itself stays
      {-360000, -360000},
      {360001, 360},
      {45500, 45500},
      {1000000999, 1000000},   // exact: the single-precision step would give 1,000,001
      {INT_MIN, -2147483},
  };
  for (const Case &c : cases) {
    BinaryReader r(Longs({c.stored}), kVersion);
    int32_t angle = 0;
    EXPECT_EQ(ReadAngleFromStream(&r.rs, u"A", &angle), 1);
    EXPECT_EQ(angle, c.read) << c.stored;
  }
}

TEST(StreamFields, ScaledLongsArePlainLongsAndRefuseANullTarget) {
  BinaryWriter w;
  // Must stay within 360000 to survive the round trip. The writer stores any angle as it is, but
  // the reader would turn 400000 into 400.
  WriteAngleToStream(&w.ws, u"A", 45500);
  WriteLengthToStream(&w.ws, u"L", 1500000);
  WriteSpeedToStream(&w.ws, u"S", 13888889);
  WritePercentToStream(&w.ws, u"P", 10);
  WriteFactorToStream(&w.ws, u"F", -10);
  WriteColourToStream(&w.ws, u"C", 0x00123456);
  const Bytes bytes = w.Finish();
  EXPECT_EQ(bytes, Longs({45500, 1500000, 13888889, 10, -10, 0x00123456}));

  BinaryReader r(bytes, kVersion);
  int32_t a = 0, l = 0, s = 0, p = 0, f = 0;
  uint32_t c = 0;
  ReadAngleFromStream(&r.rs, u"A", &a);
  ReadLengthFromStream(&r.rs, u"L", &l);
  ReadSpeedFromStream(&r.rs, u"S", &s);
  ReadPercentFromStream(&r.rs, u"P", &p);
  ReadFactorFromStream(&r.rs, u"F", &f);
  EXPECT_EQ(ReadColourFromStream(&r.rs, u"C", &c), 1);
  EXPECT_EQ(a, 45500);
  EXPECT_EQ(l, 1500000);
  EXPECT_EQ(s, 13888889);
  EXPECT_EQ(p, 10);
  EXPECT_EQ(f, -10);
  EXPECT_EQ(c, 0x00123456u);

  using Reader = int32_t (*)(ReadStreamDetails *, const char16_t *, int32_t *);
  for (Reader reader : {Reader(ReadAngleFromStream), Reader(ReadSpeedFromStream), Reader(ReadPercentFromStream),
                        Reader(ReadFactorFromStream)}) {
    // Each reader gets a fresh stream, so the four bytes left prove that null is refused before
    // anything is consumed. The stream then still stands in front of the field.
    BinaryReader n(Longs({1}), kVersion);
    EXPECT_EQ(reader(&n.rs, u"X", nullptr), -1);
    EXPECT_EQ(n.Remaining(), 4u) << "nothing read";
  }
}

// A nonzero first value is written ahead of the list and skipped where the list repeats it. It
// counts towards the maximum: 1802 plus 1 to 9 makes ten, and 10 and 11 are lost. A maximum of 0
// drops even the first value, but the closing 0 is written in every case.
TEST(StreamFields, LongListWithFirstValueAndMaximum) {
  struct Case {
    std::vector<int32_t> list;
    int32_t first;
    int32_t max;
    Bytes bytes;
  } cases[] = {
      {{1801, 1802, 1702, 0}, 1802, 10, Longs({1802, 1801, 1702, 0})},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}, 1802, 10, Longs({1802, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0})},
      {{0}, 1802, 10, Longs({1802, 0})},
      {{5, 6, 0}, 0, 10, Longs({5, 6, 0})},
      {{5, 6, 0}, 5, 0, Longs({0})},
  };
  for (const Case &c : cases) {
    BinaryWriter w;
    WriteLongListToStream(&w.ws, u"V", c.list.data(), c.first, c.max);
    EXPECT_EQ(w.Finish(), c.bytes);
  }
}

// A target of 11 holds ten values and the closing 0. The reader still runs to the 0 in the data,
// discarding 11 and 12, since otherwise the next field would start inside the list. Windows of 5
// bytes also split the longs.
TEST(StreamFields, LongListReadIsBoundedAndStaysInStep) {
  const Bytes bytes = Concat({Longs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}), Longs({99})});
  BinaryReader r(bytes, kVersion, 5);
  int32_t list[11];
  std::fill(std::begin(list), std::end(list), -7);
  EXPECT_EQ(ReadLongListFromStream(&r.rs, u"V", list, 11), 1);
  EXPECT_EQ(std::vector<int32_t>(list, list + 11), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}));
  int32_t next = 0;
  ReadLongFromStream(&r.rs, u"N", &next);
  EXPECT_EQ(next, 99) << "surplus values were consumed";

  // A null target skips the list: 4 and its 0 are consumed and the 3 is left.
  BinaryReader dropped(Longs({4, 0, 3}), kVersion);
  EXPECT_EQ(ReadLongListFromStream(&dropped.rs, u"V", nullptr, 0), 1);
  EXPECT_EQ(dropped.Remaining(), 4u);

  BinaryReader unended(Longs({4, 5}), kVersion);
  EXPECT_EQ(ReadLongListFromStream(&unended.rs, u"V", list, 11), -1) << "a list without its 0 ends the data";
  // This slot held 3 from the first read, so the 0 shows that the list is terminated even when the
  // read fails.
  EXPECT_EQ(list[2], 0);
}

// The current form is a two-byte payload length, a two-byte type and the payload: 72 is 48 00 and
// type 1000 is E8 03. An invalid or null identifier is just a zero length, with no type after it.
TEST(StreamFields, IdentifierBinaryForms) {
  const CADObjectIdentifier id = Identifier(1000, 3);
  Bytes payload(id.Payload, id.Payload + kCADObjectIdentifierPayloadBytes);
  {
    BinaryWriter w;
    WriteCADObjectIdentifierToStream(&w.ws, u"SurfaceCADObjectID", &id);
    CADObjectIdentifier invalid{};
    // Set to show that the type of an invalid identifier is not written.
    invalid.ObjectType = 7;
    WriteCADObjectIdentifierToStream(&w.ws, u"X", &invalid);
    WriteCADObjectIdentifierToStream(&w.ws, u"X", nullptr);
    EXPECT_EQ(w.Finish(), Concat({{72, 0, 0xE8, 0x03}, payload, {0, 0}, {0, 0}}));
  }
  {
    BinaryWriter w(kStreamBufferSize, 1);  // identifiers leave the drawing as absent
    WriteCADObjectIdentifierToStream(&w.ws, u"X", &id);
    const Bytes bytes = w.Finish();
    EXPECT_EQ(bytes, (Bytes{0, 0}));
    BinaryReader r(bytes, kVersion);
    // Filled beforehand, so the zeros below prove that reading an absent identifier clears the
    // target.
    CADObjectIdentifier back = Identifier(5, 5);
    EXPECT_EQ(ReadCADObjectIdentifierFromStream(&r.rs, u"X", &back), 1);
    EXPECT_EQ(back.Valid, 0);
    EXPECT_EQ(back.ObjectType, 0);
  }
  // A type is stored from version 100600 on. Before that, only the default-type reader supplies
  // 2000, and only for an identifier that is present. A length of 73 fails with the target marked
  // invalid, but a payload that breaks off fails with Valid and the type already set, so callers
  // have to check the status and not just Valid.
  struct Case {
    int32_t version;
    Bytes bytes;
    bool defaultType;
    int32_t status;
    uint16_t valid;
    uint16_t type;
  } cases[] = {
      {kVersion, Concat({{72, 0, 0xE8, 0x03}, payload}), false, 1, 1, 1000},
      {100600, Concat({{72, 0, 0, 0}, payload}), true, 1, 1, 0},  // a stored type 0 stays 0
      {100599, Concat({{72, 0}, payload}), true, 1, 1, 2000},      // no stored type: a civil surface
      {100599, Concat({{72, 0}, payload}), false, 1, 1, 0},
      {100599, {0, 0}, true, 1, 0, 0},
      {kVersion, Concat({{4, 0, 0xE8, 0x03}, Bytes(payload.begin(), payload.begin() + 4)}), false, 1, 1, 1000},
      {kVersion, Concat({{73, 0, 0xE8, 0x03}, payload, {0}}), false, -1, 0, 0},  // beyond the payload
      {kVersion, Concat({{72, 0, 0xE8, 0x03}, Bytes(payload.begin(), payload.begin() + 10)}), false, -1, 1, 1000},
  };
  for (const Case &c : cases) {
    BinaryReader r(c.bytes, c.version);
    CADObjectIdentifier back = Identifier(9, 9);
    const int32_t status = c.defaultType ? ReadCADObjectIdentifierWithDefaultTypeFromStream(&r.rs, u"X", &back)
                                         : ReadCADObjectIdentifierFromStream(&r.rs, u"X", &back);
    EXPECT_EQ(status, c.status) << c.version << " " << c.bytes.size();
    EXPECT_EQ(back.Valid, c.valid);
    EXPECT_EQ(back.ObjectType, c.type);
    if (c.status == 1 && c.valid) {
      const size_t n = c.bytes[0];
      EXPECT_EQ(Bytes(back.Payload, back.Payload + n), Bytes(payload.begin(), payload.begin() + n));
      // The target held other bytes before, so a short payload of 4 must also clear the remaining
      // 68.
      EXPECT_EQ(Bytes(back.Payload + n, back.Payload + 72), Bytes(72 - n, 0));
    }
  }
}

// This form has no type, and Valid receives the length itself, so three bytes give 3. A length of
// 73 is refused after its two bytes are consumed, leaving the 73 payload bytes unread and the
// target unchanged.
TEST(StreamFields, LegacyIdentifierOfVersion92200) {
  struct Case {
    int32_t version;
    Bytes bytes;
    int32_t status;
    uint16_t valid;
    size_t left;
  } cases[] = {
      {92200, {3, 0, 0xA1, 0xA2, 0xA3, 0xEE}, 1, 3, 1},
      {92199, {3, 0, 0xA1, 0xA2, 0xA3, 0xEE}, 1, 9, 6},  // older data hold no legacy identifier
      {92200, Concat({{73, 0}, Bytes(73, 1)}), -1, 9, 73},
      {92200, {0, 0}, 1, 0, 0},
  };
  for (const Case &c : cases) {
    BinaryReader r(c.bytes, c.version);
    CADObjectIdentifier id = Identifier(9, 9);
    // Differs from every length that is accepted here, so a 9 afterwards means that the field was
    // not touched.
    id.Valid = 9;
    EXPECT_EQ(ReadMicroStationCADObjectIDFromStream(&r.rs, u"X", &id), c.status);
    EXPECT_EQ(id.Valid, c.valid);
    EXPECT_EQ(r.Remaining(), c.left);
    if (c.status == 1 && c.valid == 3) {
      EXPECT_EQ(Bytes(id.Payload, id.Payload + 4), (Bytes{0xA1, 0xA2, 0xA3, 0}));
    }
  }
}

TEST(StreamFields, LegacyLinkedEntitiesByPosition) {
  MelbrinCadEntity entity{};
  ControlEntity *links[2];
  // Entities are linked in the order of the array, so position 2 in the data, counted from 1, is
  // links[1].
  for (ControlEntity *&link : links) {
    link = static_cast<ControlEntity *>(ALLOCATE_RECORD(STRUCTID_ControlEntity, sizeof(ControlEntity)));
    AddToLList(link, &entity.HostData.ControlEntities);
  }
  // Surface, link 2, a position beyond the list (read into scratch), then the end of the loop.
  const Bytes bytes = Concat({{2, 0, 0x51, 0x52}, Longs({2}), {1, 0, 0x77}, Longs({5}), {1, 0, 0x66}, Longs({0})});
  {
    BinaryReader r(bytes, 92201);
    EXPECT_EQ(ReadMicroStationLinkedEntitiesFromStream(&r.rs, u"X", &entity), 1);
    EXPECT_EQ(r.Remaining(), bytes.size()) << "only data of version exactly 92200";
  }
  // The surface identifier comes first, then pairs of a position and an identifier until position
  // 0. The identifier at position 5 has no entity but must still be consumed, or its bytes would
  // be taken for the next position.
  BinaryReader r(bytes, 92200);
  EXPECT_EQ(ReadMicroStationLinkedEntitiesFromStream(&r.rs, u"X", &entity), 1);
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_EQ(entity.HostData.SurfaceCADObjectID.Valid, 2);
  EXPECT_EQ(entity.HostData.SurfaceCADObjectID.Payload[1], 0x52);
  EXPECT_EQ(links[0]->CADObjectID.Valid, 0);
  EXPECT_EQ(links[1]->CADObjectID.Valid, 1);
  EXPECT_EQ(links[1]->CADObjectID.Payload[0], 0x77);
  // The records were allocated by this test and hang only on the local entity, so they are
  // released here.
  DropControlEntityList(&entity.HostData.ControlEntities);
}
