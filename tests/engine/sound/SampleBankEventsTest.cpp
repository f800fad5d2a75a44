// The sample tree's main bank holds an event for every ID the game's sound manager
// posts: its event table, its cue codes, its tutorial codes and its prompt; and the
// init bank's buses follow the game's three volume parameters.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "engine/sound/CSoundManager.h"
#include "engine/sound/SoundEventIds.h"
#include "tools/sound/SampleBanks.h"

namespace {

// Collects the event IDs of the sample tree's event list into a set, against which the first test
// looks up what the game's tables and code lookups yield. The two music tests walk the same list
// directly, because they need the kind of an event and not just its presence. The last two tests
// compare constants alone, and no test here writes or loads a bank file.
std::set<std::uint32_t> BankEvents() {
  std::set<std::uint32_t> ids;
  for (const quill::tools::SampleEvent& event : quill::tools::SampleBankEvents()) {
    ids.insert(event.eventID);
  }
  return ids;
}

TEST(SampleBankEvents, EveryIdTheGamePostsIsInTheMainBank) {
  const std::set<std::uint32_t> bank = BankEvents();
  for (std::size_t index = 0; index < kSoundEventCount; ++index) {
    // A zero entry stands for no event, so the bank owes it nothing.
    if (kSoundEventIds[index] != 0) {
      EXPECT_TRUE(bank.contains(kSoundEventIds[index])) << "table index " << index;
    }
  }
  // Codes 0 to 99 are probed without knowing which are in use: a lookup that returns 0 is skipped,
  // so gaps between codes pass.
  for (std::uint32_t code = 0; code < 100; ++code) {
    if (const std::uint32_t id = SoundCueEventId(code); id != 0) {
      EXPECT_TRUE(bank.contains(id)) << "cue code " << code;
    }
    if (const std::uint32_t id = TutorialSoundEventId(code); id != 0) {
      EXPECT_TRUE(bank.contains(id)) << "tutorial code " << code;
    }
  }
  EXPECT_TRUE(bank.contains(kTutorialPromptEventId));
}

TEST(SampleBankEvents, TheMusicCuesAreTheLoopingMusic) {
  for (const std::uint32_t code : {1u, 3u, 4u}) {
    const std::uint32_t id = SoundCueEventId(code);
    // Without this flag an ID absent from the list would pass, since the kind check inside the
    // loop would never run.
    bool found = false;
    for (const quill::tools::SampleEvent& event : quill::tools::SampleBankEvents()) {
      if (event.eventID == id) {
        found = true;
        EXPECT_EQ(event.kind, quill::tools::SampleSoundKind::Music) << "music code " << code;
      }
    }
    EXPECT_TRUE(found) << "music code " << code;
  }
}

TEST(SampleBankEvents, TheScreensMusicOfTheEventTableIsLoopingMusic) {
  // The tutorial's, the menus', the win screen's and the lost wave's.
  for (const std::size_t index : {65u, 66u, 69u, 70u}) {
    const std::uint32_t id = kSoundEventIds[index];
    bool found = false;
    for (const quill::tools::SampleEvent& event : quill::tools::SampleBankEvents()) {
      if (event.eventID == id) {
        found = true;
        EXPECT_EQ(event.kind, quill::tools::SampleSoundKind::Music) << "table index " << index;
      }
    }
    EXPECT_TRUE(found) << "table index " << index;
  }
}

TEST(SampleBankEvents, TheBusesFollowTheGamesVolumeParameters) {
  EXPECT_EQ(quill::tools::kSampleMusicVolume, kMusicVolumeParameter);
  EXPECT_EQ(quill::tools::kSampleEffectsVolume, kEffectsVolumeParameter);
  EXPECT_EQ(quill::tools::kSampleVoiceVolume, kVoicesVolumeParameter);
}

// EXPECT_STREQ compares the characters; EXPECT_EQ on these pointers would compare addresses.
TEST(SampleBankEvents, TheBanksAreWrittenWhereTheSoundManagerLoadsThem) {
  EXPECT_STREQ(quill::tools::kSampleInitBankPath, CSoundManager::kInitBankPath);
  EXPECT_STREQ(quill::tools::kSampleMainBankPath, CSoundManager::kMainBankPath);
}

} // namespace
