#pragma once

#include <cstdint>

class CRur;

// What the screens between waves share: the sounds they post by ID, the music they start
// and the play state's hero they make celebrate or despair.

// Posted when a screen's own music takes over, and when such a screen leaves.
inline constexpr std::uint32_t kScreenMusicInEventId = 0xE6517101u;
inline constexpr std::uint32_t kScreenLeaveEventId = 0xDB54B788u;

// The event `eventId` on the sound manager's default game object; nothing without a
// sound manager.
void PostScreenSound(std::uint32_t eventId);

// Unless the game's music code is `code` already: the playing music's cue ends it,
// the screen's music comes in (the event above, then the table entry `musicIndex`) and
// the code becomes `code`.
void StartScreenMusic(std::uint32_t code, std::int32_t musicIndex);

// The play state's hero, null when it has none.
CRur* PlayStateHero();

// The hero ends what it was doing and starts the action `state` (4 the wave won, 5 the
// wave lost) from its beginning. Null is ignored.
void StartHeroAction(CRur* hero, std::int32_t state);
