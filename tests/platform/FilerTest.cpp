// The host stand-in's DWG filer: values come back in order with their kinds, a read of the wrong kind or
// past the end fails, yields zero and keeps the first failure, and every request is
// recorded with its name.
#include "platform/vendrak/VdDwgFiler.h"

#include <gtest/gtest.h>

TEST(VdDwgFiler, ValuesReadBackInOrderWithTheirNames) {
  VdDwgFiler filer;
  VdObjectRef ref{};
  ref[0] = 7;
  ref[71] = 9;
  filer.writeInt32(u"L", -5);
  filer.writeInt16(u"S", 0xFFFE);
  filer.writeUInt8(u"C", 200);
  filer.writeDouble(u"D", 2.5);
  filer.writeString(u"T", u"\u03A9&x");
  filer.writeString(u"N", nullptr);
  filer.writeBool(u"B", true);
  filer.writeObjectRef(u"R", ref);
  ASSERT_EQ(filer.values().size(), 8u);
  EXPECT_EQ(filer.values()[4].name, u"T");

  int32_t l = 0;
  uint16_t s = 0;
  uint8_t c = 0;
  double d = 0;
  std::u16string t, n = u"old";
  bool b = false;
  VdObjectRef r{};
  EXPECT_EQ(filer.readInt32(u"L", &l), VdFiler_Ok);
  EXPECT_EQ(filer.readInt16(u"S", &s), VdFiler_Ok);
  EXPECT_EQ(filer.readUInt8(u"C", &c), VdFiler_Ok);
  EXPECT_EQ(filer.readDouble(u"D", &d), VdFiler_Ok);
  EXPECT_EQ(filer.readString(u"T", &t), VdFiler_Ok);
  EXPECT_EQ(filer.readString(u"N", &n), VdFiler_Ok);
  EXPECT_EQ(filer.readBool(u"B", &b), VdFiler_Ok);
  EXPECT_EQ(filer.readObjectRef(u"R", &r), VdFiler_Ok);
  EXPECT_EQ(l, -5);
  EXPECT_EQ(s, 0xFFFE);
  EXPECT_EQ(c, 200);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(t, u"\u03A9&x");
  EXPECT_EQ(n, u"");
  EXPECT_TRUE(b);
  EXPECT_EQ(r, ref);
  EXPECT_EQ(filer.filerStatus(), VdFiler_Ok);

  // Sixteen requests: eight writes, then eight reads under the same names.
  ASSERT_EQ(filer.requests().size(), 16u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_TRUE(filer.requests()[i].write);
    EXPECT_FALSE(filer.requests()[i + 8].write);
    EXPECT_EQ(filer.requests()[i].name, filer.requests()[i + 8].name);
    EXPECT_EQ(filer.requests()[i].kind, filer.requests()[i + 8].kind);
  }
}

TEST(VdDwgFiler, WrongKindAndEndOfDataFailAndKeepTheFirstFailure) {
  VdDwgFiler filer;
  filer.writeInt32(u"L", 42);
  filer.writeDouble(u"D", 1.0);

  double d = -1.0;
  EXPECT_EQ(filer.readDouble(u"L", &d), VdFiler_WrongKind);
  EXPECT_EQ(d, 0.0) << "a failed read yields zero";
  EXPECT_EQ(filer.position(), 0u) << "a failed read does not move on";

  int32_t l = 0;
  EXPECT_EQ(filer.readInt32(u"L", &l), VdFiler_Ok);
  EXPECT_EQ(filer.readDouble(u"D", &d), VdFiler_Ok);
  EXPECT_EQ(filer.readInt32(u"X", &l), VdFiler_EndOfData);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(filer.filerStatus(), VdFiler_WrongKind) << "the first failure is kept";

  filer.rewind();
  EXPECT_EQ(filer.filerStatus(), VdFiler_Ok);
  EXPECT_TRUE(filer.requests().empty());
  filer.truncate(1);
  EXPECT_EQ(filer.readInt32(u"L", &l), VdFiler_Ok);
  EXPECT_EQ(filer.readDouble(u"D", &d), VdFiler_EndOfData);
}
