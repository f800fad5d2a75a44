// The curve points of the hierarchy's bank items: a count is held against the bytes the
// item has left before any point is made, whoever reads the count.
#include "sound/hierarchy/objects/SndCurvePoints.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/system/ByteReader.h"
#include "platform/system/ByteWriter.h"
#include "support/sound/SndDefaultPoolFixture.h"

namespace {

struct PointsCase {
  const char* name;
  uint32_t count;     // the count the item gives
  uint32_t written;   // whole points the item holds after it
  uint32_t cut;       // bytes cut off the end
  SNDRESULT expected;
};

std::ostream& operator<<(std::ostream& out, const PointsCase& c) {
  return out << c.name;
}

// `written` points (x = i, y = 10 i, shape = i) less the last `cut` bytes.
std::vector<uint8_t> Points(uint32_t written, uint32_t cut) {
  plat::ByteWriter w;
  for (uint32_t i = 0; i < written; ++i) {
    w.F32(static_cast<float>(i)).F32(10.0f * static_cast<float>(i)).U32(i);
  }
  std::vector<uint8_t> bytes = w.Take();
  bytes.resize(bytes.size() - cut);
  return bytes;
}

class CurvePointsTest : public quill::test::SndDefaultPoolFixture,
                        public ::testing::WithParamInterface<PointsCase> {};

// A count the item cannot hold fails the read and leaves what the array held: no block
// is sized by it and no point is made up past the item's end.
TEST_P(CurvePointsTest, CountIsHeldAgainstTheBytesLeft) {
  const PointsCase& c = GetParam();
  const std::vector<uint8_t> bytes = Points(c.written, c.cut);
  plat::ByteReader reader(bytes.data(), bytes.size());
  SndPoolArray<SndRTPCGraphPoint> points;
  ASSERT_TRUE(points.Append(SndRTPCGraphPoint{-1.0f, -2.0f, 7}));

  ASSERT_EQ(SndReadCurvePoints(reader, c.count, points), c.expected);

  if (c.expected != SND_Success) {
    ASSERT_EQ(points.Count(), 1u);
    EXPECT_EQ(points[0].shape, 7u);
    return;
  }
  ASSERT_EQ(points.Count(), c.count);
  for (uint32_t i = 0; i < c.count; ++i) {
    EXPECT_FLOAT_EQ(points[i].x, static_cast<float>(i));
    EXPECT_FLOAT_EQ(points[i].y, 10.0f * static_cast<float>(i));
    EXPECT_EQ(points[i].shape, i);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, CurvePointsTest,
    ::testing::Values(PointsCase{"Exact", 3, 3, 0, SND_Success},
                      PointsCase{"NoPoints", 0, 0, 0, SND_Success},
                      PointsCase{"FewerThanTheItemHolds", 1, 3, 0, SND_Success},
                      PointsCase{"LastPointOneByteShort", 3, 3, 1, SND_Fail},
                      PointsCase{"CountPastTheItem", 5000, 1, 0, SND_Fail},
                      PointsCase{"LargestCount", UINT32_MAX, 2, 0, SND_Fail}),
    [](const ::testing::TestParamInfo<PointsCase>& info) { return std::string(info.param.name); });

using CurveHeadTest = quill::test::SndDefaultPoolFixture;

// A game-parameter curve whose point count runs past the item fails as a whole.
TEST_F(CurveHeadTest, CurveWhosePointsRunPastTheItemFails) {
  plat::ByteWriter w;
  w.U32(1).U32(2).U32(3).U8(0).U16(4);
  const std::vector<uint8_t> points = Points(3, 0);
  w.Bytes(points.data(), points.size());
  const std::vector<uint8_t> bytes = w.Take();
  plat::ByteReader reader(bytes.data(), bytes.size());
  SndRTPCCurveHead head;
  SndPoolArray<SndRTPCGraphPoint> read;
  EXPECT_EQ(SndReadRTPCCurve(reader, head, read), SND_Fail);
  EXPECT_EQ(read.Count(), 0u);
}

} // namespace
