// The host's filers: every DWG value kind round-trips through memory and through the file layout with
// its type byte; a read of another kind, past the end, or of an unknown handle fails and yields zero;
// the DXF filer checks the expected group code and the subclass marker; DXF text round-trips exactly.
#include "tests/vendrak/VendrakTestDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Values are read back in the order they were written, because a filer is one run with one
// position. The reader is a second filer filled from the bytes alone, so nothing in the writer's
// memory can help it.
TEST(VdDwgFiler, EveryKindRoundTripsThroughTheFileLayout) {
  VdDbDatabase db;
  const VdDbObjectId layer = db.clayer();
  VdDwgFiler filer(&db);
  const uint8_t block[] = {0, 1, 2, 255};
  filer.writeInt32(u"I32", -123456789);
  // 0xFFFE has its top bit set, so a sign slip on the way would show when it is compared as an
  // unsigned value below.
  filer.writeInt16(u"I16", 0xFFFE);
  filer.writeInt64(u"I64", std::numeric_limits<int64_t>::min());
  filer.writeDouble(u"D", -0.1);
  filer.writeUInt8(u"U8", 200);
  filer.writeBool(u"B", true);
  filer.writeBytes(u"Block", block, sizeof block);
  filer.writeString(u"Null", nullptr);
  filer.writeString(u"Empty", u"");
  filer.writeString(u"Text", u"\u03a9\U0001F600");
  filer.writePoint3d(u"P", VdGePoint3d(1e6, -2.5, 1e-300));
  filer.writeHardPointerId(u"Hard", layer);
  filer.writeSoftPointerId(u"Soft", VdDbObjectId());
  const std::vector<uint8_t> bytes = filer.bytes();
  EXPECT_EQ(bytes[0], uint8_t(VdFilerKind::Int32)) << "each value starts with its type byte";
  // An int32 takes its type byte plus four data bytes, offsets 0 to 4, so the next value's type
  // byte sits at offset 5.
  EXPECT_EQ(bytes[5], uint8_t(VdFilerKind::Int16));

  VdDwgFiler in(&db);
  ASSERT_EQ(in.setBytes(bytes.data(), bytes.size()), VdFiler_Ok);
  int32_t i32 = 0;
  uint16_t i16 = 0;
  int64_t i64 = 0;
  double d = 0;
  uint8_t u8 = 0;
  bool b = false, wasNull = false;
  std::vector<uint8_t> data;
  std::u16string text;
  VdGePoint3d p;
  // soft starts as a real id, so the null id read into it has to overwrite something for the check
  // to mean anything.
  VdDbObjectId hard, soft = layer;
  EXPECT_EQ(in.readInt32(u"I32", &i32), VdFiler_Ok);
  EXPECT_EQ(in.readInt16(u"I16", &i16), VdFiler_Ok);
  EXPECT_EQ(in.readInt64(u"I64", &i64), VdFiler_Ok);
  EXPECT_EQ(in.readDouble(u"D", &d), VdFiler_Ok);
  EXPECT_EQ(in.readUInt8(u"U8", &u8), VdFiler_Ok);
  EXPECT_EQ(in.readBool(u"B", &b), VdFiler_Ok);
  EXPECT_EQ(in.readBytes(u"Block", &data), VdFiler_Ok);
  EXPECT_EQ(in.readString(u"Null", &text, &wasNull), VdFiler_Ok);
  EXPECT_TRUE(wasNull);
  EXPECT_EQ(text, u"");
  EXPECT_EQ(in.readString(u"Empty", &text, &wasNull), VdFiler_Ok);
  EXPECT_FALSE(wasNull) << "null and empty stay apart";
  EXPECT_EQ(in.readString(u"Text", &text), VdFiler_Ok);
  EXPECT_EQ(in.readPoint3d(u"P", &p), VdFiler_Ok);
  EXPECT_EQ(in.readHardPointerId(u"Hard", &hard), VdFiler_Ok);
  EXPECT_EQ(in.readSoftPointerId(u"Soft", &soft), VdFiler_Ok);
  EXPECT_TRUE(in.atEnd());
  EXPECT_EQ(i32, -123456789);
  EXPECT_EQ(i16, 0xFFFE);
  EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(d, -0.1);
  EXPECT_EQ(u8, 200);
  EXPECT_TRUE(b);
  EXPECT_EQ(data, std::vector<uint8_t>(block, block + 4));
  EXPECT_EQ(text, u"\u03a9\U0001F600");
  EXPECT_EQ(p, VdGePoint3d(1e6, -2.5, 1e-300));
  EXPECT_EQ(hard, layer);
  EXPECT_TRUE(soft.isNull());
  // Reading moves the position but keeps the values, so a filer read to its end still gives back
  // the full layout.
  EXPECT_EQ(in.bytes(), bytes);

  // Every cut of the layout inside a value is refused whole.
  size_t refused = 0;
  // A cut keeps the first n bytes. With n = 3 it ends inside the int32 and is refused; with n = 5
  // it ends right after it and is accepted as a shorter run. A refused cut keeps none of its
  // values, not even the whole ones before the break.
  for (size_t n = 0; n < bytes.size(); ++n) {
    VdDwgFiler cut(&db);
    if (cut.setBytes(bytes.data(), n) == VdFiler_BadData) {
      ++refused;
      EXPECT_TRUE(cut.values().empty());
    }
  }
  EXPECT_EQ(refused, bytes.size() - 13) << "all but the cuts at the 13 value boundaries (the empty run included)";
}

TEST(VdDwgFiler, AnotherKindPastTheEndOrAnUnknownHandleFails) {
  VdDbDatabase db;
  VdDwgFiler filer(&db);
  filer.writeInt32(u"Count", 7);
  filer.writeHardPointerId(u"Layer", db.clayer());
  uint16_t small = 9;
  // The failed read zeroes its output, here 9 to 0, and leaves the position on the int32, which is
  // why the read of the right kind below still succeeds.
  EXPECT_EQ(filer.readInt16(u"Count", &small), VdFiler_WrongKind) << "int16 read where int32 was written";
  EXPECT_EQ(small, 0);
  EXPECT_EQ(filer.position(), 0u);
  int32_t count = 0;
  EXPECT_EQ(filer.readInt32(u"Count", &count), VdFiler_Ok);
  VdDbObjectId id;
  // A later success does not clear the status, so a caller may read a whole object and check once
  // at the end.
  EXPECT_EQ(filer.filerStatus(), VdFiler_WrongKind) << "the first failure is kept";
  // A handle the reading database does not hold.
  VdDwgFiler unknown(&db);
  unknown.writeHardPointerId(u"Layer", db.clayer());
  std::vector<uint8_t> bytes = unknown.bytes();
  // Offset 0 is the type byte, so this changes the handle and leaves the kind valid. setBytes
  // therefore accepts the run, and the handle is looked up when it is read.
  bytes[1] = 0xEE;
  VdDwgFiler in(&db);
  ASSERT_EQ(in.setBytes(bytes.data(), bytes.size()), VdFiler_Ok);
  id = db.clayer();
  EXPECT_EQ(in.readHardPointerId(u"Layer", &id), VdFiler_UnknownHandle);
  EXPECT_TRUE(id.isNull());
  double d = 5;
  // The run holds a single value, so a wrong kind here, rather than the end of data, shows that
  // the failed handle read did not move on.
  EXPECT_EQ(in.readDouble(u"Past", &d), VdFiler_WrongKind);
  VdDwgFiler empty;
  EXPECT_EQ(empty.readDouble(u"Past", &d), VdFiler_EndOfData);
  EXPECT_EQ(d, 0.0);
  // An unknown type byte.
  const uint8_t junk[] = {0x7F, 0, 0, 0, 0};
  EXPECT_EQ(in.setBytes(junk, sizeof junk), VdFiler_BadData);
}

TEST(VdDxfFiler, ExpectedCodesSubclassMarkersAndText) {
  VdDxfFiler filer;
  filer.writeString(100, u"AcDbTest");
  filer.writeInt32(90, 70000);
  filer.writeInt16(70, -3);
  filer.writeDouble(140, 0.1 + 0.2);
  filer.writeDouble(40, -1e-310);
  filer.writePoint3d(10, VdGePoint3d(1, 2, 3));
  filer.writeString(300, u"a^b\tc\r\n\u00fc");
  filer.writeInt64(160, std::numeric_limits<int64_t>::max());
  filer.writeBool(290, true);
  filer.writeHandle(330, 0x2AF);

  EXPECT_FALSE(filer.atSubclassData(u"AcDbOther"));
  // A marker that does not match is left in place, so this second question still finds it. The
  // match steps past it, and the next group is the 90.
  EXPECT_TRUE(filer.atSubclassData(u"AcDbTest"));
  int16_t small = 1;
  EXPECT_EQ(filer.readInt16(70, &small), VdDxf_WrongCode) << "70 expected where 90 comes";
  EXPECT_EQ(small, 0);
  EXPECT_EQ(filer.filerStatus(), VdDxf_WrongCode);
  int32_t big = 0;
  EXPECT_EQ(filer.readInt32(90, &big), VdDxf_Ok);
  EXPECT_EQ(big, 70000);

  const std::string text = VdDxfGroupsToText(filer.groups());
  // A caret is written as caret and space, and a control character as caret and the letter 64
  // above it: tab, 9, becomes ^I. Without this the line break inside the value would end the group
  // early.
  EXPECT_NE(text.find("300\r\na^ b^Ic^M^J\xc3\xbc\r\n"), std::string::npos) << text;
  // The sum 0.1 + 0.2 is not the double nearest 0.3, so 17 digits are needed to read the same
  // value back.
  EXPECT_NE(text.find("140\r\n0.30000000000000004\r\n"), std::string::npos);
  EXPECT_NE(text.find("330\r\n2AF\r\n"), std::string::npos);
  std::vector<VdDxfGroup> back;
  ASSERT_TRUE(VdDxfTextToGroups(text, &back));
  EXPECT_EQ(back, filer.groups());
  EXPECT_EQ(VdDxfGroupsToText(back), text);
  // Values that do not read as their code's kind.
  for (const char *bad : {" 70\r\n70000\r\n", " 40\r\n1,5\r\n", "290\r\n2\r\n", "abc\r\n1\r\n", " 10\r\n"}) {
    EXPECT_FALSE(VdDxfTextToGroups(bad, &back)) << bad;
  }
}

}  // namespace
