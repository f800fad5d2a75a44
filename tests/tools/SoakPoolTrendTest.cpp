// The game soak's judgment of the pool use each wave starts with: the starts of real
// runs, which drift and jump without leaking, and the same starts with a leak added.
#include "SoakRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quill::soak {
namespace {

struct RecordedStarts {
  const char* name;
  std::vector<uint64_t> starts;
  // Starts within which a leak under this noise is found: a hold over three starts of
  // one four leaves that four no use for a rise, so the leak takes a second look.
  size_t leakFoundWithin = 16;
};

// Wave starts of the sample level, as the plain build's game soak printed them over a
// quarter of an hour (--verbose). The first run is the seed whose TSan run was wrongly
// called a leak: its first four starts of wave 1 rose by 2,784, 72 and 6,144 bytes.
const RecordedStarts kRecorded[] = {
    {"Seed3288469506Wave1",
     {275032, 275096, 281016, 281088, 281096, 281096, 281096, 273200, 281144, 281040, 281040,
      281000, 281008, 280992, 280992, 281064, 281192, 281144, 281176, 281192, 281192, 281168,
      281160, 281248, 281248, 281144, 281136, 281152, 281208, 281208, 282232, 283992, 281216}},
    {"Seed3288469506Wave0",
     {220448, 254864, 260832, 260832, 260952, 260936, 260936, 260952, 260976, 261048, 261016, 260968, 260944,
      260976}},
    {"Seed77Wave1", {277912, 277904, 277904, 283456, 281104, 281144, 281144, 281144, 281080,
                     281080, 281080, 281072, 281096, 281112, 281160, 281176, 281136, 281064,
                     281136, 286328, 281104, 281104, 281224, 287456, 286336, 281080}},
    {"Seed77Wave0",
     {220456, 220472, 260824, 260872, 260856, 260960, 260888, 260952, 260960, 260848, 260992, 260888, 260904,
      260904, 260888, 260880}},
    // Held 2,400 bytes more for three starts in a row, then gave them back.
    {"Seed3684192303Wave1",
     {272216, 273080, 281168, 281152, 281120, 281152, 281072, 281072, 281088, 281144, 283520,
      281128, 281112, 283528, 283528, 283528, 281168, 281152, 281056, 281104, 281160, 281096,
      281240, 281256, 281120, 281112, 281192, 281096, 281096, 281192, 284024},
     28},
    {"Seed3684192303Wave0",
     {260976, 260984, 260888, 260888, 260896, 260896, 260928, 260928, 260944, 260976, 260944, 260944, 261072,
      260888, 261016, 260952}},
    // The TSan run of that seed, whose starts took another path through the screens: a
    // first load at the 9th start and 2,500 bytes more kept from the 15th. The middle of
    // each four (the mean of its two middle starts) took the 15th and 16th for a third
    // rise and called it a leak at the 20th.
    {"TSanSeed3684192303Wave1",
     {272216, 275104, 275072, 275112, 275128, 277528, 275096, 275128, 281024, 281024,
      281040, 273128, 281024, 280976, 283488, 283512, 283512, 286552, 283536, 283536}},
    {"TSanSeed3684192303Wave0",
     {252072, 252072, 252824, 254920, 254912, 254920, 254904, 254928, 254912, 254928, 254992, 254912, 260808,
      260808, 260864, 260936, 260960, 260944, 260920}},
    // The TSan run's own four, with the noise that followed it in the plain build.
    {"TSanSeed3288469506Wave1",
     {272192, 274976, 275048, 281192, 281096, 281096, 281096, 273200, 281144, 281040,
      281040, 281000, 281008, 280992, 280992, 281064, 281192, 281144, 281176, 281192}},
};

void PrintTo(const RecordedStarts& run, std::ostream* out) {
  *out << run.name;
}

class SoakPoolTrend : public testing::TestWithParam<RecordedStarts> {};

// The soak judges after every start, so no prefix of a run may read as a leak.
TEST_P(SoakPoolTrend, RecordedStartsAreNoLeakAtAnyPoint) {
  const std::vector<uint64_t>& all = GetParam().starts;
  for (size_t n = 1; n <= all.size(); ++n) {
    const std::vector<uint64_t> starts(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_TRUE(ClimbingStarts(starts).empty()) << "after " << n << " starts";
  }
}

// The same drift with a leak of 160 bytes a start, a few 64-byte blocks, under it: found
// within the sixteen starts it takes to see three rises, or the run's own bound. The drift is taken from the
// fifth start on, past the first loads of each screen, and again from there when a run
// has too few.
TEST_P(SoakPoolTrend, ALeakUnderTheSameNoiseIsFound) {
  const std::vector<uint64_t>& all = GetParam().starts;
  ASSERT_GT(all.size(), 4u);
  std::vector<uint64_t> leaking;
  size_t foundAt = 0;
  while (leaking.size() < 48 && foundAt == 0) {
    const size_t k = leaking.size();
    leaking.push_back(all[4 + k % (all.size() - 4)] + 160 * k);
    if (!ClimbingStarts(leaking).empty()) {
      foundAt = leaking.size();
    }
  }
  EXPECT_NE(foundAt, 0u);
  EXPECT_LE(foundAt, GetParam().leakFoundWithin);
}

INSTANTIATE_TEST_SUITE_P(GameSoak, SoakPoolTrend, testing::ValuesIn(kRecorded),
                         [](const testing::TestParamInfo<RecordedStarts>& info) {
                           return std::string(info.param.name);
                         });

TEST(SoakPoolTrend, AOneOffLoadIsNoLeakButTwoMoreRisesAre) {
  std::vector<uint64_t> starts(16, 260000);
  for (size_t i = 4; i < 16; ++i) {
    starts[i] += 40000;
  }
  EXPECT_TRUE(ClimbingStarts(starts).empty());
  for (size_t i = 8; i < 16; ++i) {
    starts[i] += 512;
  }
  for (size_t i = 12; i < 16; ++i) {
    starts[i] += 512;
  }
  EXPECT_EQ(ClimbingStarts(starts), (std::vector<uint64_t>{260000, 300000, 300512, 301024}));
}

} // namespace
} // namespace quill::soak
