#include "platform/net/NetState.h"
#include "platform/system/Wait.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>

namespace {

struct PollTimeoutCase {
  const char* name;
  std::uint32_t timeoutMs;
  std::int64_t spentMs;
  int expected;

  friend void PrintTo(const PollTimeoutCase& c, std::ostream* out) { *out << c.name; }
};

class NetPollTimeout : public testing::TestWithParam<PollTimeoutCase> {};

// Each poll of a socket wait waits for what is left of it, never for ever unless the
// caller asked for that: a long time-out is waited in slices the poll can take.
TEST_P(NetPollTimeout, WaitsForWhatIsLeftAndNeverForEverUnlessAsked) {
  const PollTimeoutCase& c = GetParam();
  EXPECT_EQ(plat::detail::PollTimeoutMs(c.timeoutMs, c.spentMs), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetPollTimeout,
    testing::Values(PollTimeoutCase{"Infinite", plat::kWaitInfinite, 0, -1},
                    PollTimeoutCase{"InfiniteLongAfter", plat::kWaitInfinite, 5'000'000'000, -1},
                    PollTimeoutCase{"ZeroOnlyLooks", 0, 0, 0}, PollTimeoutCase{"WhatIsLeft", 1000, 400, 600},
                    PollTimeoutCase{"SpentLooks", 1000, 1000, 0},
                    PollTimeoutCase{"OverspentLooks", 1000, 5000, 0},
                    PollTimeoutCase{"LargestSliceWhole", INT_MAX, 0, INT_MAX},
                    PollTimeoutCase{"TwoToThe31", 0x80000000u, 0, INT_MAX},
                    PollTimeoutCase{"OneBelowInfinite", 0xFFFFFFFEu, 0, INT_MAX},
                    PollTimeoutCase{"LongWaitNearlyOver", 0x80000010u, 0x80000000, 16},
                    PollTimeoutCase{"LongWaitHalfOver", 0xFFFFFFFEu, 0x7FFFFFFF, INT_MAX}),
    [](const testing::TestParamInfo<PollTimeoutCase>& info) { return std::string(info.param.name); });

} // namespace
