#pragma once

#include <array>
#include <cstdint>

// The event IDs of the game's banks (the engine's hashes of the event names) behind the
// game's own sound numbers, and the IDs of the volume game parameters. A build with
// other banks fills these with its own.

// The event table, by index; 64 holds no event (0).
inline constexpr std::size_t kSoundEventCount = 85;
extern const std::array<std::uint32_t, kSoundEventCount> kSoundEventIds;

// The event of a sound-cue code: codes 1, 3 and 4 stand for 66, 69 and 70. 0 for a
// code without an event (2, and every code outside 66 to 83 but those).
std::uint32_t SoundCueEventId(std::uint32_t code);
// The event of a tutorial code, 54 to 63; 0 for 55 and every other code.
std::uint32_t TutorialSoundEventId(std::uint32_t code);

// Posted for a tutorial prompt, and on the default object before the banks go.
inline constexpr std::uint32_t kTutorialPromptEventId = 0x1AF954E9u;

inline constexpr std::uint32_t kMusicVolumeParameter = 0x55E7C8D3u;
inline constexpr std::uint32_t kEffectsVolumeParameter = 0xC7B0617Cu;
inline constexpr std::uint32_t kVoicesVolumeParameter = 0xDE3D66BAu;
