// The ADPCM block decoder over the 16 blocks of one 1024-frame buffer against a plain
// scalar decoder that works each code out from the step table, as the format describes it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/sound/KernelBenchSupport.h"
#include "sound/core/SndTypes.h"
#include "sound/sources/adpcm/AdpcmDecoder.h"
#include "sound/sources/adpcm/AdpcmTables.h"
#include "tools/media/AdpcmEncoder.h"

namespace {

// Measures SND::DecodeAdpcmBlocks against a scalar decoder over the same encoded signal. Next
// advances one channel's predictor and step index by one 4-bit code, and ReferenceDecode calls it
// for each code of a block after taking both starting values from the block's header. The
// benchmark encodes a signal, requires equal output from both decoders, and only then times them.
int16_t Next(int32_t& predictor, int32_t& index, uint8_t code, bool updateIndex) {
  predictor = std::clamp(predictor + SND::AdpcmDifference(code, SND::kAdpcmStepTable[index]), -32768, 32767);
  if (updateIndex) {
    // The step index moves after the difference is taken, so a code affects the step of the next
    // code and not its own.
    index = std::clamp(index + SND::kAdpcmIndexTable[code], 0, static_cast<int32_t>(SND::kAdpcmMaxStepIndex));
  }
  return static_cast<int16_t>(predictor);
}

void ReferenceDecode(const uint8_t* source, int16_t* out, uint32_t blocks, uint32_t channels) {
  for (uint32_t b = 0; b < blocks; ++b) {
    for (uint32_t c = 0; c < channels; ++c) {
      // Each channel has a block of its own, with the channels' blocks side by side, while the
      // output is interleaved by frame. In stereo, b = 1 and c = 1 read block 3 and write from
      // sample 129 on, at 64 frames a block.
      const uint8_t* block = source + (b * channels + c) * SND::kAdpcmChannelBlockBytes;
      int16_t* frames = out + b * SND::kAdpcmFramesPerBlock * channels + c;
      // The cast restores the sign: bytes 0xFF 0xFF give -1. The header's index is capped because
      // it selects an entry of the step table.
      int32_t predictor = static_cast<int16_t>(block[0] | block[1] << 8);
      int32_t index = std::min<int32_t>(block[2], SND::kAdpcmMaxStepIndex);
      frames[0] = static_cast<int16_t>(predictor);
      for (uint32_t i = 1; i < SND::kAdpcmFramesPerBlock; ++i) {
        const uint8_t pair = block[SND::kAdpcmCodesOffset + (i - 1) / 2];
        // The low half of a byte comes first: frames 1 and 2 use the first code byte, frame 3 the
        // low half of the second. Frame 0 is the header's predictor.
        const uint8_t code = (i % 2 == 1) ? (pair & 0xF) : (pair >> 4);
        // The last code leaves the index alone, as the next block starts from its own header.
        frames[i * channels] = Next(predictor, index, code, i + 1 < SND::kAdpcmFramesPerBlock);
      }
    }
  }
}

void BM_AdpcmDecode(benchmark::State& state, uint16_t channels) {
  constexpr uint32_t kBlocks = kSndBufferFrames / SND::kAdpcmFramesPerBlock;
  std::vector<int16_t> signal(size_t{kSndBufferFrames} * channels);
  for (size_t i = 0; i < signal.size(); ++i) {
    signal[i] = static_cast<int16_t>(20000 * std::sin(0.013 * static_cast<double>(i)) *
                                     std::cos(0.0007 * static_cast<double>(i)));
  }
  const std::vector<uint8_t> blocks = tools::EncodeAdpcm(signal, channels);
  std::vector<int16_t> out(signal.size());
  std::vector<int16_t> reference(signal.size());
  const uint32_t blockAlign = SND::kAdpcmChannelBlockBytes * channels;
  auto decode = [&] {
    SND::DecodeAdpcmBlocks(blocks.data(), out.data(), kBlocks, blockAlign, channels);
    benchmark::DoNotOptimize(out.data());
  };
  auto plain = [&] {
    ReferenceDecode(blocks.data(), reference.data(), kBlocks, channels);
    benchmark::DoNotOptimize(reference.data());
  };
  // One untimed run of each: a ratio means nothing unless both produce the same samples.
  decode();
  plain();
  if (out != reference) {
    state.SkipWithError("the decoders disagree");
    return;
  }
  kernelbench::Measure(state, 1024.0 * channels, decode, plain);
}

BENCHMARK_CAPTURE(BM_AdpcmDecode, mono, uint16_t{1});
BENCHMARK_CAPTURE(BM_AdpcmDecode, stereo, uint16_t{2});
BENCHMARK_CAPTURE(BM_AdpcmDecode, five_one, uint16_t{6});

} // namespace
