#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The player's settings as the options save file keeps them: 42 little-endian bytes
// without header, written by the options screen's "Accept" and read at start-up and by
// the intro video. The two single bytes leave the three choices after them unaligned.
struct OptionsRecord {
  static constexpr std::size_t kSize = 42;
  // The bytes up to and with the windowed byte: all the intro video reads.
  static constexpr std::size_t kScreenPartSize = 29;

  std::uint32_t masterVolume = 100;
  std::uint32_t musicVolume = 50;
  std::uint32_t effectsVolume = 50;
  std::uint32_t voicesVolume = 50;
  std::int32_t gamma = 50;
  std::uint32_t width = 1024;
  std::uint32_t height = 768;
  std::uint8_t windowed = 1;
  std::uint8_t verticalSync = 1;
  std::int32_t shadowQuality = 0;
  std::int32_t shadowBlur = 0;
  std::int32_t screenFilter = 0;

  bool operator==(const OptionsRecord&) const = default;
};

// How much of a record a file held.
enum class OptionsReach {
  None,   // no file, or fewer bytes than the screen part
  Screen, // the screen part (through the windowed byte), not the whole record
  Whole,  // the whole record; bytes after it are not ours to judge
};

struct OptionsFileContent {
  // The file could be opened and read (an empty or short file included).
  bool found = false;
  OptionsReach reach = OptionsReach::None;
  // The fields the file held; the others keep the record's defaults.
  OptionsRecord record;
};

// Reads what `bytes` hold of a record into `record`, field by field in file order; the
// fields past the end keep their values.
OptionsReach ParseOptionsRecord(std::span<const std::uint8_t> bytes, OptionsRecord& record);
std::vector<std::uint8_t> SerializeOptionsRecord(const OptionsRecord& record);

// The file's first bytes (never more than a record's worth is read).
OptionsFileContent ReadOptionsFile(std::string_view path);
// Replaces the file with the record, through a new file renamed over the old one: a
// write that fails keeps the old file whole. No folder is created. False on failure.
bool WriteOptionsFile(std::string_view path, const OptionsRecord& record);

// The gamma the game applies, from the file and from the options screen: every colour is
// drawn at twice the gamma, so below this the screens, the options screen among them,
// turn too dark to read (black labels on the sample art's brown fall under a contrast of
// 3 to 1), and the player could not find the way to turn it up again.
inline constexpr std::int32_t kLowestGamma = 30;
inline constexpr std::int32_t kHighestGamma = 100;
// `gamma` held to kLowestGamma to kHighestGamma.
std::int32_t ClampGamma(std::int64_t gamma);

// The volume the game applies for a stored one: the word read as the sound manager's
// signed percentage and held to 0 to 100. The options screen writes nothing else, so a
// volume outside that comes from a damaged file; unheld, it drove the sound engine's
// volume parameters far past their range, or below silence, until the options screen
// was opened and left.
inline constexpr std::int32_t kHighestVolume = 100;
std::int32_t ClampVolume(std::uint32_t stored);

// The shadow blur the game applies for a stored one: its low byte read as the
// renderer's signed count of blur passes, held to the most the options screen offers
// ("Extreme"). A damaged file's count of up to 127 full-screen passes at every frame
// slowed the game to a crawl until the player chose another blur and accepted it.
inline constexpr std::int8_t kMostShadowBlur = 4;
std::int8_t ClampShadowBlur(std::int32_t stored);

// A screen size the device can be asked for: each side from 1 to 16384 pixels.
bool IsUsableScreenSize(std::int64_t width, std::int64_t height);
