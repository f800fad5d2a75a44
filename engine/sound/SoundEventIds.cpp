/*
 * Turns the game's sound numbers into bank event IDs by array position. The sound manager copies
 * the main table at Start and indexes it itself, while the cue and tutorial tables are reached
 * only through the two lookup functions. Both functions answer 0 for no event, on which PlaySound
 * and PlayTutorialSound post nothing.
 */
#include "engine/sound/SoundEventIds.h"

// Position is the index callers pass, so the 0 at 64 must stay to keep 65 onward in place;
// HoldsAnyGameEvent skips it.
const std::array<std::uint32_t, kSoundEventCount> kSoundEventIds = {
    0x5AFAA375, 0xFFD45893, 0x7BE3D8FF, 0xD7D9F8BD, 0xFA0B7531, 0xD8CDEE52, 0x5DC00105, 0x5FB4BD0D, // 0-7
    0x6893983A, 0x83008961, 0x2380684D, 0x2494CE0A, 0x497E1D95, 0x81A94AA3, 0x25BC771E, 0x929A9D06, // 8-15
    0x53DC58DE, 0x9AEBDEF3, 0x73AD542E, 0x522B22D2, 0x6B84E9B5, 0xC71E5027, 0x114D7ACB, 0x341C2214, // 16-23
    0x9CFC051E, 0xE0DF0564, 0x4B9955A9, 0x1CFFBF9C, 0xBF51B8EC, 0xF2FAB2DE, 0xBD18765F, 0xC98E8DD1, // 24-31
    0x6137B09B, 0x677528EC, 0xE5A368CD, 0x0E3568C8, 0x55EC9248, 0x3AF62C42, 0x674238CB, 0xC7C35985, // 32-39
    0xE1BF4E07, 0x778A9B32, 0x52C4CB41, 0x2C4D217A, 0xB913AEBC, 0x3B3CC345, 0x0239061E, 0x650F60E6, // 40-47
    0x1F7D87A7, 0x05ADD4C9, 0x9F402565, 0x8895A7EE, 0xD6197282, 0x1042DB67, 0xCB815A45, 0xE5CFB0F7, // 48-55
    0x3E572447, 0x54EACE1D, 0x30CDDC89, 0xCC4373EF, 0x8859BF91, 0xC3084BA9, 0x048A00EB, 0x42E39A24, // 56-63
    0x00000000, 0x15F7A768, 0x3CF16871, 0xD5E3CD00, 0xAAA38A48, 0x1C7B7E96, 0xED271C6F, 0x6D62386C, // 64-71
    0x059F5B80, 0x351A7184, 0x0A267473, 0xED1828F5, 0xFE784C99, 0x019B2693, 0xBD7AE500, 0x96BAF336, // 72-79
    0xA960EF00, 0x0A274E49, 0x0854B40A, 0x99F3A015, 0x7A8EA57A,                                     // 80-84
};

namespace {

// Codes 66 to 83; 0 where the code plays nothing.
constexpr std::array<std::uint32_t, 18> kCueEvents = {
    0x9D45BB9B, 0x45BC0026, 0xC3AC2E92, 0x82620EB8, 0x2560418D, 0xBA21A546, // 66-71
    0xD8E12FAE, 0xEF9BB4AA, 0x00000000, 0x8AF44D47, 0x2518C6EF, 0x891E1529, // 72-77
    0x00000000, 0xF5CEAB32, 0xE46A66BF, 0x1B221E8B, 0x00000000, 0x00000000, // 78-83
};
// Must equal the code of the first entry above, or every cue shifts.
constexpr std::uint32_t kFirstCue = 66;

// Codes 54 to 63.
constexpr std::array<std::uint32_t, 10> kTutorialEvents = {
    0x0CF2D9D7, 0x00000000, 0x5B7BEEE5, 0xFBA920FF, 0x73E9503B,
    0x2C4E0D04, 0x0BF5E51B, 0x7BE1F527, 0xD96AA6B5, 0x546B70D6,
};
constexpr std::uint32_t kFirstTutorial = 54;

} // namespace

std::uint32_t SoundCueEventId(std::uint32_t code) {
  // Aliases become table codes before the range check: 3 turns into 69, entry 3, 0x82620EB8.
  switch (code) {
  case 1:
    code = 66;
    break;
  case 3:
    code = 69;
    break;
  case 4:
    code = 70;
    break;
  default:
    break;
  }
  // Code 2 has no alias and ends here; 84 gives 18, one past the last entry.
  if (code < kFirstCue || code - kFirstCue >= kCueEvents.size()) {
    return 0;
  }
  return kCueEvents[code - kFirstCue];
}

std::uint32_t TutorialSoundEventId(std::uint32_t code) {
  // Code 55 passes this check and gets its 0 from the table; 64 gives 10 and is refused.
  if (code < kFirstTutorial || code - kFirstTutorial >= kTutorialEvents.size()) {
    return 0;
  }
  return kTutorialEvents[code - kFirstTutorial];
}
