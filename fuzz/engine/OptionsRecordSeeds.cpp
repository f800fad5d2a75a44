// Seeds of fuzz_options_record: the record "Default" and "Accept" write, a saved
// full-screen mode with every choice at its last, a record with values past their
// ranges, the screen part alone, a file one byte short, and one with bytes after it.
#include "engine/core/OptionsRecord.h"
#include "fuzz/support/SeedSet.h"

#include <vector>

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  OptionsRecord defaults;
  defaults.width = 640;
  defaults.height = 480;
  seeds.Add("defaults", SerializeOptionsRecord(defaults));

  OptionsRecord full;
  full.masterVolume = 0;
  full.gamma = 100;
  full.width = 1920;
  full.height = 1080;
  full.windowed = 0;
  full.verticalSync = 0;
  full.shadowQuality = 4;
  full.shadowBlur = 4;
  full.screenFilter = 8;
  seeds.Add("full-screen", SerializeOptionsRecord(full));

  OptionsRecord damaged;
  damaged.masterVolume = 0xFFFFFFFFu;
  damaged.gamma = -40;
  damaged.width = 0;
  damaged.height = 70000;
  damaged.windowed = 7;
  damaged.shadowBlur = 255;
  damaged.screenFilter = 0x104;
  seeds.Add("out-of-range", SerializeOptionsRecord(damaged));

  std::vector<std::uint8_t> screenPart = SerializeOptionsRecord(full);
  screenPart.resize(OptionsRecord::kScreenPartSize);
  seeds.Add("screen-part", screenPart);
  std::vector<std::uint8_t> short41 = SerializeOptionsRecord(full);
  short41.resize(41);
  seeds.Add("one-byte-short", short41);
  std::vector<std::uint8_t> longer = SerializeOptionsRecord(defaults);
  longer.insert(longer.end(), 16, 0x7F);
  seeds.Add("trailing-bytes", longer);
}
