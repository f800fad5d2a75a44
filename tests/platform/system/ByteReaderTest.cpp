/*
 * Checks a bounds-checked little-endian reader, partly on bytes made by the matching writer and
 * partly on literal arrays. A request that does not fit returns false and marks the reader as
 * failed, and a later read that succeeds does not clear that mark. The tests go from plain numbers
 * over skips, seeks and sub-ranges to the two string forms, and end with the check of an element
 * count against the bytes that are left.
 */
#include "platform/system/ByteReader.h"
#include "platform/system/ByteWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

TEST(ByteReader, ReadsEveryWidthLittleEndian) {
  plat::ByteWriter w;
  // The signed values are negative, so a lost sign extension would show, and -5000000000 needs
  // more than 32 bits. 1.5 and -0.25 are exact in binary, which lets the test compare them with
  // plain equality.
  w.U8(0xAB)
      .U16(0x1234)
      .U32(0xDEADBEEF)
      .U64(0x0102030405060708ull)
      .I8(-2)
      .I16(-300)
      .I32(-70000)
      .I64(-5000000000ll)
      .F32(1.5f)
      .F64(-0.25);
  const auto bytes = w.Take();
  // The layout on disk is fixed: check a few raw bytes, not just the round trip.
  ASSERT_EQ(bytes.size(), 1u + 2 + 4 + 8 + 1 + 2 + 4 + 8 + 4 + 8);
  // The U8 takes offset 0, the U16 offsets 1 and 2, the U32 offsets 3 to 6. Low bytes come first,
  // so 0x34 precedes 0x12, and 0xDEADBEEF starts with 0xEF and ends with 0xDE.
  EXPECT_EQ(bytes[1], 0x34);
  EXPECT_EQ(bytes[2], 0x12);
  EXPECT_EQ(bytes[3], 0xEF);
  EXPECT_EQ(bytes[6], 0xDE);

  plat::ByteReader r(bytes);
  std::uint8_t u8;
  std::uint16_t u16;
  std::uint32_t u32;
  std::uint64_t u64;
  std::int8_t i8;
  std::int16_t i16;
  std::int32_t i32;
  std::int64_t i64;
  float f32;
  double f64;
  // The && chain reads from left to right, in the order of writing, and stops at the first read
  // that fails.
  ASSERT_TRUE(r.U8(u8) && r.U16(u16) && r.U32(u32) && r.U64(u64) && r.I8(i8) && r.I16(i16) && r.I32(i32) &&
              r.I64(i64) && r.F32(f32) && r.F64(f64));
  EXPECT_EQ(u8, 0xAB);
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(u32, 0xDEADBEEFu);
  EXPECT_EQ(u64, 0x0102030405060708ull);
  EXPECT_EQ(i8, -2);
  EXPECT_EQ(i16, -300);
  EXPECT_EQ(i32, -70000);
  EXPECT_EQ(i64, -5000000000ll);
  EXPECT_EQ(f32, 1.5f);
  EXPECT_EQ(f64, -0.25);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_TRUE(r.Ok());
}

TEST(ByteReader, ReadPastEndFailsWithoutMovingAndStaysFailed) {
  const std::uint8_t data[3] = {1, 2, 3};
  plat::ByteReader r(data, sizeof data);
  std::uint16_t a;
  ASSERT_TRUE(r.U16(a));
  // Starts at a value other than zero, so that the zero seen afterwards must come from the failed
  // read. One byte is left here where four are needed.
  std::uint32_t b = 77;
  EXPECT_FALSE(r.U32(b));
  EXPECT_EQ(b, 0u) << "a failed read zeroes its output";
  EXPECT_EQ(r.Position(), 2u);
  EXPECT_FALSE(r.Ok());
  std::uint8_t c;
  EXPECT_TRUE(r.U8(c)) << "the byte that is there can still be read";
  EXPECT_EQ(c, 3);
  EXPECT_FALSE(r.Ok()) << "the failure is remembered";
}

TEST(ByteReader, RangeOperationsRefuseWhatIsNotThere) {
  const std::uint8_t data[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  struct Case {
    const char* name;
    bool (*op)(plat::ByteReader&);
    bool expected;
  };
  // With 8 bytes of data, a request for exactly 8 must succeed and one for 9 must fail; the end
  // itself is a valid position to seek to.
  const Case cases[] = {
      {"skip to end", [](plat::ByteReader& r) { return r.Skip(8); }, true},
      {"skip past end", [](plat::ByteReader& r) { return r.Skip(9); }, false},
      {"skip huge", [](plat::ByteReader& r) { return r.Skip(std::numeric_limits<std::size_t>::max()); },
       false},
      {"seek to end", [](plat::ByteReader& r) { return r.Seek(8); }, true},
      {"seek past end", [](plat::ByteReader& r) { return r.Seek(9); }, false},
      {"sub whole",
       [](plat::ByteReader& r) {
         plat::ByteReader s;
         return r.Sub(8, s) && s.Size() == 8;
       },
       true},
      {"sub too long",
       [](plat::ByteReader& r) {
         plat::ByteReader s;
         return r.Sub(9, s);
       },
       false},
      {"view too long",
       [](plat::ByteReader& r) {
         std::span<const std::uint8_t> v;
         return r.View(9, v);
       },
       false},
      {"bytes too long",
       [](plat::ByteReader& r) {
         std::uint8_t out[9];
         return r.Bytes(out, 9);
       },
       false},
  };
  for (const Case& c : cases) {
    // A new reader for each row, since both the position and a remembered failure would carry over
    // into the next one.
    plat::ByteReader r(data, sizeof data);
    EXPECT_EQ(c.op(r), c.expected) << c.name;
    EXPECT_EQ(r.Ok(), c.expected) << c.name;
  }
}

TEST(ByteReader, SubReaderIsBoundedToItsRange) {
  const std::uint8_t data[6] = {9, 0xAA, 0xBB, 0xCC, 0xDD, 9};
  plat::ByteReader r(data, sizeof data);
  ASSERT_TRUE(r.Skip(1));
  plat::ByteReader sub;
  ASSERT_TRUE(r.Sub(4, sub));
  // Taking the sub-range also moves the parent past it: 1 skipped + 4 taken = 5.
  EXPECT_EQ(r.Position(), 5u);
  std::uint32_t v;
  ASSERT_TRUE(sub.U32(v));
  EXPECT_EQ(v, 0xDDCCBBAAu);
  std::uint8_t more;
  EXPECT_FALSE(sub.U8(more)) << "the byte after the range belongs to the parent";
}

TEST(ByteReader, FixedStrings) {
  plat::ByteWriter w;
  // The fields take 8 + 8 + 4 = 20 bytes: a text shorter than its field, one that fills it without
  // a NUL, and one cut to its first four characters.
  w.FixedString("abc", 8).FixedString("12345678", 8).FixedString("toolongname", 4);
  const auto bytes = w.Take();
  ASSERT_EQ(bytes.size(), 20u);

  plat::ByteReader r(bytes);
  std::string s;
  ASSERT_TRUE(r.FixedString(8, s));
  EXPECT_EQ(s, "abc");
  ASSERT_TRUE(r.FixedString(8, s));
  EXPECT_EQ(s, "12345678") << "a field without NUL is all text";
  ASSERT_TRUE(r.FixedString(4, s));
  EXPECT_EQ(s, "tool");

  // Into a caller's buffer: a text that does not fit is refused, not truncated.
  plat::ByteReader r2(bytes);
  // Just enough for "abc" and its NUL: what must fit is the text, not the 8-byte field it is read
  // from.
  char small[4];
  EXPECT_TRUE(r2.FixedString(8, small, sizeof small));
  EXPECT_STREQ(small, "abc");
  // The second field holds eight characters, too many for the buffer. The refusal empties the
  // buffer and leaves the position at 8, the start of that field.
  EXPECT_FALSE(r2.FixedString(8, small, sizeof small));
  EXPECT_STREQ(small, "");
  EXPECT_EQ(r2.Position(), 8u);
}

TEST(ByteReader, CStringNeedsItsTerminator) {
  const char data[] = {'h', 'i', '\0', 'x', 'y'};
  plat::ByteReader r(data, sizeof data);
  std::string s;
  ASSERT_TRUE(r.CString(s));
  EXPECT_EQ(s, "hi");
  // Only 'x' and 'y' are left, with no NUL after them, so the position stays at 3, just behind the
  // first terminator.
  EXPECT_FALSE(r.CString(s));
  EXPECT_EQ(r.Position(), 3u);

  plat::ByteReader empty;
  EXPECT_FALSE(empty.CString(s));
}

TEST(ByteReader, CanHoldGuardsCountsReadFromData) {
  const std::uint8_t data[16] = {};
  plat::ByteReader r(data, sizeof data);
  // 4 × 4 = 16 fits exactly and 5 × 4 = 20 does not; a count of zero fits whatever the element
  // size.
  EXPECT_TRUE(r.CanHold(4, 4));
  EXPECT_FALSE(r.CanHold(5, 4));
  EXPECT_TRUE(r.CanHold(0, 1000));
  // count × size would wrap around 64 bits: still refused.
  EXPECT_FALSE(r.CanHold(0x4000000000000001ull, 4));
  // The product above would wrap to 4 and seem to fit. This one, 2^64 - 2^33 + 1, still fits in 64
  // bits and is refused for its size alone.
  EXPECT_FALSE(r.CanHold(0xFFFFFFFFull, 0xFFFFFFFFu));
}

} // namespace
