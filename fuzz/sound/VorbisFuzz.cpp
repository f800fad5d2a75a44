// Random set-up packets and audio packets through the Vorbis decoder.
// Input: VorbisFuzzInput.h.
//
// Unpacking a real set-up costs several times more than decoding its packets (its
// books come from the engine's table, thousands of codewords each time), and most
// inputs the fuzzer makes are mutations of their audio packets. So set-ups already
// unpacked are kept, keyed by the shape byte and the set-up bytes: unpacking is
// deterministic and decoding only reads the set-up, so an input behaves the same
// whether its set-up was unpacked now or earlier in the run (a crash input reproduces
// on its own); only the coverage it shows differs, the unpacking paths showing when
// its set-up is new. The mutator leaves the frame and the set-up alone in most of
// the inputs it makes, so that the packets get most of the fuzzing and most set-ups
// are found unpacked.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fuzz/sound/VorbisFuzzInput.h"
#include "fuzz/support/ScratchBuffer.h"
#include "sound/sources/vorbis/VorbisDecoder.h"
#include "sound/sources/vorbis/VorbisSetup.h"

namespace {

// Small enough that some set-ups overflow it; the largest real set-up needs about a quarter.
constexpr uint32_t kArenaBytes = 256 * 1024;
constexpr size_t kKeptSetups = 512;
constexpr uint32_t kFramesPerCall = quill::fuzz::kVorbisFuzzFramesPerCall;
// The synthesis buffers of the most channels and the longest block, with room for alignment.
constexpr size_t kDspBytes = SND::kVorbisMaxChannels * (4096 / 2 + 4096 / 4) * sizeof(float) + 1024;

struct UnpackedSetup {
  std::unique_ptr<uint64_t[]> arena;            // kArenaBytes, holding `setup`
  std::vector<uint32_t> wideTables;             // the books' wider quick tables, as voices have them
  const SND::VorbisCodecSetup* setup = nullptr; // null when refused
  uint64_t lastUse = 0;
};

class SetupCache {
public:
  // The set-up of an input whose frame and set-up packet are the first `keySize` bytes.
  const SND::VorbisCodecSetup* Get(const quill::fuzz::VorbisFuzzShape& shape, const uint8_t* input,
                                   size_t keySize) {
    ++clock_;
    std::string bytes(reinterpret_cast<const char*>(input), keySize);
    if (const auto found = kept_.find(bytes); found != kept_.end()) {
      found->second.lastUse = clock_;
      return found->second.setup;
    }
    UnpackedSetup entry;
    if (kept_.size() == kKeptSetups) {
      auto oldest = kept_.begin();
      for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        oldest = it->second.lastUse < oldest->second.lastUse ? it : oldest;
      }
      // The set-up that goes leaves its arena to the new one: arenas this large come
      // from the system and go back to it, and making and dropping one for every new
      // set-up cost more than unpacking it. The arena clears every block it hands out,
      // so what the old set-up left in it is never read.
      entry.arena = std::move(oldest->second.arena);
      kept_.erase(oldest);
    } else {
      entry.arena = std::make_unique_for_overwrite<uint64_t[]>(kArenaBytes / 8);
    }
    entry.lastUse = clock_;
    SND::VorbisArena arena;
    arena.Init(entry.arena.get(), kArenaBytes);
    // Unpacked from a copy of its own bytes, so that a read past its end is seen.
    const std::vector<uint8_t> packet(input + quill::fuzz::kVorbisFuzzHeaderSize, input + keySize);
    SND::VorbisCodecSetup* setup = nullptr;
    if (SND::VorbisSetupInit(setup, arena, shape.log2Short, shape.log2Long) == 0 &&
        SND::VorbisUnpackSetup(*setup, shape.channels, packet.data(), static_cast<uint32_t>(packet.size()),
                               arena) == 0) {
      entry.wideTables.resize(SND::VorbisWideTablesBytes(*setup) / sizeof(uint32_t));
      SND::VorbisWidenQuickTables(*setup, entry.wideTables.data());
      entry.setup = setup;
    }
    return kept_.emplace(std::move(bytes), std::move(entry)).first->second.setup;
  }

private:
  std::unordered_map<std::string, UnpackedSetup> kept_;
  uint64_t clock_ = 0;
};

SetupCache g_setups;
quill::fuzz::ScratchBuffer<kDspBytes> g_dsp;
quill::fuzz::ScratchBuffer<kFramesPerCall * SND::kVorbisMaxChannels * sizeof(int16_t)> g_output;

// One input in this many may have its frame and set-up changed.
constexpr unsigned kSetupMutationOdds = 8;

} // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  if (size >= quill::fuzz::kVorbisFuzzHeaderSize && seed % kSetupMutationOdds != 0) {
    const size_t head = quill::fuzz::kVorbisFuzzHeaderSize + (data[1] | (static_cast<size_t>(data[2]) << 8));
    if (head < size && head < maxSize) {
      return head + LLVMFuzzerMutate(data + head, size - head, maxSize - head);
    }
  }
  return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < quill::fuzz::kVorbisFuzzHeaderSize) {
    return 0;
  }
  const quill::fuzz::VorbisFuzzShape shape = quill::fuzz::UnpackVorbisFuzzShape(data[0]);
  const size_t setupSize = data[1] | (static_cast<size_t>(data[2]) << 8);
  if (setupSize > size - quill::fuzz::kVorbisFuzzHeaderSize) {
    return 0;
  }
  const uint8_t* setupPacket = data + quill::fuzz::kVorbisFuzzHeaderSize;
  const SND::VorbisCodecSetup* setup =
      g_setups.Get(shape, data, quill::fuzz::kVorbisFuzzHeaderSize + setupSize);
  if (setup == nullptr) {
    return 0;
  }
  const uint32_t dspSize = SND::VorbisDspBufferSize(shape.channels, setup->longBlock);
  SND::VorbisDecoder decoder;
  if (!SND::VorbisDspInit(decoder.dsp, *setup, shape.channels, g_dsp.Take(dspSize), dspSize)) {
    return 0;
  }
  SND::VorbisResetDecoder(decoder, 0, 0);
  const uint8_t* audio = setupPacket + setupSize;
  const std::vector<uint8_t> rest(audio, data + size); // exactly sized, so an overrun is seen
  auto* const out = static_cast<int16_t*>(
      g_output.Take(size_t{kFramesPerCall} * static_cast<size_t>(shape.channels) * sizeof(int16_t)));
  size_t at = 0;
  for (int i = 0; i < quill::fuzz::kVorbisFuzzCalls; ++i) {
    decoder.framesWanted = kFramesPerCall;
    decoder.bytesAvailable = static_cast<uint32_t>(rest.size() - at);
    decoder.allDataPresent = true;
    SND::VorbisDecode(decoder, 0xFFFF, rest.data() + at, out);
    at += decoder.bytesConsumed;
    if (decoder.status != SND_DataReady) {
      break;
    }
  }
  return 0;
}
