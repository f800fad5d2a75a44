#pragma once
// What the source tests share: the lower engine's pool, a reader that pulls a source
// buffer after buffer as a voice does, and media whose samples tell which frame they are.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/pipeline/nodes/CSndVPLSrcNode.h"
#include "support/sound/FakeSourceInstance.h"
#include "support/sound/StreamingFixture.h"

namespace quill::test {

// A lower-engine pool large enough for Vorbis set-ups, and the default pool, made and
// destroyed around a test.
class SndSourcePool {
public:
  void Create();
  void Destroy();

private:
  SndMemPoolId saved_ = kSndInvalidPoolId;
  SndMemPoolId savedDefault_ = kSndInvalidPoolId;
};

class SourceTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  FakeSourceInstance instance;

private:
  SndSourcePool pool_;
  bool startedMemory_ = false;
};

// Sources of streamed files: the stream manager over the in-memory hook, with stream
// buffers of `granularity` bytes.
class StreamedSourceTest : public StreamingTest {
protected:
  void SetUp() override;
  void TearDown() override;
  void UseDevice(uint32_t granularity);

  FakeSourceInstance instance;

private:
  SndSourcePool pool_;
};

// A marker a buffer carried, at its frame in the order frames came out.
struct PulledMarker {
  uint64_t frame;
  uint32_t identifier;
  uint32_t position;
};

struct Pulled {
  std::vector<int16_t> samples; // interleaved
  std::vector<uint32_t> bufferFrames;
  std::vector<PulledMarker> markers;
  SNDRESULT last = SND_NeedsData;
  // Buffers whose 16-bit samples did not lie on an even byte, where the pipeline reads them.
  size_t misaligned = 0;
  size_t Frames(uint32_t channels) const { return samples.size() / channels; }
};

// Pulls buffers of at most `maxFrames` until the source ends (SND_NoMoreData), fails, or
// `limitFrames` came. A source without data yet is asked again a moment later.
Pulled Pull(CSndVPLSrcNode& source, uint32_t channels, uint16_t maxFrames = 1024,
            size_t limitFrames = 1u << 22);

// MarkReady until the stream's header has come.
SNDRESULT Ready(CSndVPLSrcNode& source);

// Frame f of channel c holds (f * channels + c) & 0x7FFF: each sample says where it is.
std::vector<int16_t> CountingSamples(uint32_t frames, uint32_t channels);
// The frames [first, last] of such media, appended.
void AppendCounting(std::vector<int16_t>& out, uint32_t first, uint32_t last, uint32_t channels);

// The frames [first, last] of interleaved samples.
std::vector<int16_t> FrameSpan(const std::vector<int16_t>& all, uint32_t channels, uint64_t first,
                               uint64_t last);
std::vector<int16_t> Joined(std::initializer_list<std::vector<int16_t>> parts);

} // namespace quill::test
