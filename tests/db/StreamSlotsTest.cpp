// The stream functions and the frees of the object head that host modules reach through the DB slots.
#include "DBFixture.h"
#include "db/DB_FileReadCommon.h"

namespace {

class StreamSlotsTest : public DBTest {};

TEST_F(StreamSlotsTest, DBSlotsHoldTheStreamFunctions) {
  ResetBlock(block());
  ASSERT_EQ(InitialiseDBModule(64, 1802, -70792, block()), 1);
  struct Slot {
    uint32_t offset;
    void *function;
  } slots[] = {
      {8896, reinterpret_cast<void *>(&ReadLongFromStream)},
      {8904, reinterpret_cast<void *>(&WriteLongToStream)},
      {8912, reinterpret_cast<void *>(&InitWriteStreamToBuffer)},
      {8920, reinterpret_cast<void *>(&FreeWriteStreamToBuffer)},
      {8928, reinterpret_cast<void *>(&ReadMicroStationLinkedEntitiesFromStream)},
      {8936, reinterpret_cast<void *>(&ReadMicroStationCADObjectIDFromStream)},
      {8944, reinterpret_cast<void *>(&DropWarningSymbol)},
      {8952, reinterpret_cast<void *>(&DropWarningSymbolList)},
      {9040, reinterpret_cast<void *>(&DropHostInterfaceData)},
  };
  for (const Slot &s : slots) EXPECT_EQ(GVSlot(block(), s.offset), s.function) << s.offset;

  // A host module's write through the slots: a buffer stream, one long, freed with one flush.
  static uint32_t flushed = 0;
  auto init = reinterpret_cast<int32_t (*)(WriteStreamDetails *, uint32_t, uint32_t, StreamFlushFunc)>(
      GVSlot(block(), 8912));
  auto write = reinterpret_cast<int32_t (*)(WriteStreamDetails *, const char16_t *, int32_t)>(GVSlot(block(), 8904));
  auto free = reinterpret_cast<int32_t (*)(WriteStreamDetails *)>(GVSlot(block(), 8920));
  WriteStreamDetails ws;
  ASSERT_EQ(init(&ws, 64, 1, [](WriteStreamDetails *, uint32_t length) {
              flushed += length;
              return 1;
            }), 1);
  EXPECT_EQ(ws.SuppressIdentifiers, 1u);
  EXPECT_EQ(write(&ws, u"L", 5), 1);
  EXPECT_EQ(free(&ws), 1);
  EXPECT_EQ(flushed, 4u);
}

}  // namespace
