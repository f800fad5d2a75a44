// The engine's table of codebooks: quill_vorbis_codebooks writes exactly the table the
// engine is built with, and every set-up the reference encoder makes, at any rate it
// takes from 8 to 192 kHz, names only books of that table and unpacks in the engine.
#include "sound/sources/vorbis/VorbisCodebookTable.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "tools/vorbis/VorbisCodebookCollector.h"
#include "tools/vorbis/VorbisHeaderParser.h"
#include "tools/vorbis/VorbisRepacker.h"
#include "tools/vorbis/VorbisTestEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using quill::test::ChildProcess;
using quill::test::TempDir;

tools::VorbisCodebookCollection EngineTable() {
  tools::VorbisCodebookCollection table;
  for (uint32_t id = 0; id < SND::VorbisCodebookCount(); ++id) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(SND::VorbisGetPackedCodebook(id, data, size)) << id;
    table.books.emplace_back(data, data + size);
  }
  return table;
}

TEST(VorbisCodebookTool, WritesTheTableTheEngineIsBuiltWith) {
  TempDir dir;
  ChildProcess tool(std::string(QUILL_TOOLS_DIR) + "/quill_vorbis_codebooks", {"table.inc"}, dir.Path());
  ASSERT_TRUE(tool.Started());
  ASSERT_EQ(tool.Wait().exitCode, 0) << tool.ErrorOutput();
  std::ifstream in(dir / "table.inc", std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(written, tools::FormatVorbisCodebookTable(EngineTable()))
      << "the engine's table is stale: write it again with quill_vorbis_codebooks";
  EXPECT_EQ(tool.Output().substr(0, tool.Output().find(' ')), std::to_string(SND::VorbisCodebookCount()));
  EXPECT_LE(SND::VorbisCodebookCount(), tools::kVorbisMaxCodebooks);
}

struct CoverageCase {
  int32_t channels;
  int quality; // tenths
};

void PrintTo(const CoverageCase& c, std::ostream* os) {
  *os << c.channels << " ch, quality " << c.quality / 10.0;
}

// Every 1000 Hz and the usual fractional rates, so that no band of the encoder's rates
// is passed over, whatever its edges.
std::vector<uint32_t> Rates() {
  std::vector<uint32_t> rates = {11025, 22050, 44100, 88200, 176400};
  for (uint32_t rate = 8000; rate <= 192000; rate += 1000) {
    rates.push_back(rate);
  }
  return rates;
}

class VorbisCodebookCoverage : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(VorbisCodebookCoverage, EverySetupOfEveryRateIsCarried) {
  const CoverageCase c = GetParam();
  // The encoder gives whole bands of rates the same set-up; what the engine makes of a
  // set-up depends only on its bytes, the channels and the block sizes, so each is
  // unpacked once (under the sanitizers the unpacking is most of the test's time).
  std::set<std::vector<uint8_t>> unpacked;
  for (const uint32_t rate : Rates()) {
    std::vector<std::vector<uint8_t>> headers;
    tools::VorbisIdHeader id;
    tools::VorbisSetupHeader setup;
    std::vector<uint8_t> compact;
    std::string error;
    ASSERT_TRUE(
        tools::EncodeVorbisHeaders(c.channels, rate, static_cast<float>(c.quality) / 10.0f, headers, error) &&
        tools::ParseVorbisIdHeader(headers[0], id, error))
        << rate << " Hz: " << error;
    std::vector<uint8_t> key = headers[2];
    key.insert(key.end(), {static_cast<uint8_t>(id.channels), id.log2Short, id.log2Long});
    if (!unpacked.insert(std::move(key)).second) {
      continue;
    }
    ASSERT_TRUE(tools::ParseVorbisSetupHeader(headers[2], id.channels, setup, error)) << rate << " Hz: " << error;
    ASSERT_TRUE(tools::WriteCompactSetup(setup, id.channels, compact, error)) << rate << " Hz: " << error;
    EXPECT_GT(tools::MeasureVorbisArena(id.channels, id.log2Short, id.log2Long, compact), 0u)
        << rate << " Hz: the engine refuses the set-up";
  }
}

std::vector<CoverageCase> CoverageCases() {
  std::vector<CoverageCase> cases;
  for (const int32_t channels : {1, 2}) {
    for (int quality = -1; quality <= 10; ++quality) {
      cases.push_back({channels, quality});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Setups, VorbisCodebookCoverage, ::testing::ValuesIn(CoverageCases()),
                         [](const ::testing::TestParamInfo<CoverageCase>& info) {
                           return std::to_string(info.param.channels) + "ch_q" +
                                  (info.param.quality < 0 ? "minus" : "") +
                                  std::to_string(std::abs(info.param.quality));
                         });

} // namespace
