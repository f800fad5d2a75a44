// Seeds of fuzz_audio_input: every layout with gains of 0, -6 and +6 dB, the game
// claiming the buffer's frames, fewer, and more than the buffer holds.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/sound/AudioInputFuzzInput.h"
#include "fuzz/support/SeedSet.h"

namespace quill::fuzz {

void WriteSeeds(SeedSet& seeds) {
  const float gains[] = {0.0f, -6.0f, 6.0f};
  const uint16_t claims[] = {256, 100, 5000};
  for (uint8_t layout = 0; layout < kAudioInputLayouts; ++layout) {
    for (const float gain : gains) {
      for (const uint16_t claim : claims) {
        std::vector<uint8_t> bytes(7);
        bytes[0] = layout;
        std::memcpy(bytes.data() + 1, &claim, 2);
        std::memcpy(bytes.data() + 3, &gain, 4);
        seeds.Add("layout" + std::to_string(layout) + "_gain" + std::to_string(static_cast<int>(gain)) +
                      "_claim" + std::to_string(claim),
                  std::move(bytes));
      }
    }
  }
  seeds.AddRefused("short_block", std::vector<uint8_t>{3, 0, 1, 0, 0});
}

} // namespace quill::fuzz
