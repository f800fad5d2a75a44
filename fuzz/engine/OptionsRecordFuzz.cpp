// Feeds the input to the options record's reader as the file's first bytes and checks
// what start-up, the intro video and the options screen rely on: the reach follows the
// length alone, a whole record written again gives back its first 42 bytes, the
// fields past a short file keep their defaults, every volume applies as a percentage
// and the shadow blur as at most the options screen's most passes.
#include "engine/core/OptionsRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  OptionsRecord record;
  const OptionsReach reach = ParseOptionsRecord(bytes, record);
  const OptionsReach expected = size >= OptionsRecord::kSize             ? OptionsReach::Whole
                                : size >= OptionsRecord::kScreenPartSize ? OptionsReach::Screen
                                                                         : OptionsReach::None;
  if (reach != expected) {
    __builtin_trap();
  }
  const auto written = SerializeOptionsRecord(record);
  if (written.size() != OptionsRecord::kSize) {
    __builtin_trap();
  }
  // What was read comes back byte for byte; what was not is the default's.
  const auto defaults = SerializeOptionsRecord(OptionsRecord{});
  const std::size_t read = size < OptionsRecord::kSize ? size : OptionsRecord::kSize;
  // Only whole fields are read: the field cut by the end keeps its default bytes.
  constexpr std::size_t kEnds[] = {4, 8, 12, 16, 20, 24, 28, 29, 30, 34, 38, 42};
  std::size_t whole = 0;
  for (const std::size_t end : kEnds) {
    if (end <= read) {
      whole = end;
    }
  }
  if (std::memcmp(written.data(), data, whole) != 0 ||
      std::memcmp(written.data() + whole, defaults.data() + whole, OptionsRecord::kSize - whole) != 0) {
    __builtin_trap();
  }
  // Whatever the size, the check is a plain range test.
  const bool usable = IsUsableScreenSize(record.width, record.height);
  if (usable !=
      (record.width >= 1 && record.width <= 16384 && record.height >= 1 && record.height <= 16384)) {
    __builtin_trap();
  }
  // Whatever a volume word holds, start-up applies a percentage, and a written one as it is.
  for (const std::uint32_t volume :
       {record.masterVolume, record.musicVolume, record.effectsVolume, record.voicesVolume}) {
    const std::int32_t applied = ClampVolume(volume);
    if (applied < 0 || applied > kHighestVolume ||
        (volume <= 100 && applied != static_cast<std::int32_t>(volume))) {
      __builtin_trap();
    }
  }
  const std::int8_t blur = ClampShadowBlur(record.shadowBlur);
  const auto lowByte = static_cast<std::int8_t>(record.shadowBlur);
  if (blur > kMostShadowBlur || (lowByte <= kMostShadowBlur && blur != lowByte)) {
    __builtin_trap();
  }
  return 0;
}
