// Events and play actions read from writer-made items, posted through the audio
// manager's frame: each event runs its own list, in order, whatever other events list
// the same actions, and the references balance once everything is destroyed.
#include <gtest/gtest.h>

#include <vector>

#include "sound/audio/AudioFrameFixture.h"
#include "sound/core/engine/CSndEvent.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndObjectItems.h"

namespace {

using quill::test::AudioFrameFixture;
using quill::test::FakeFrameNode;
using quill::tools::ActionRecordItem;
using quill::tools::EventItem;
using quill::tools::SndActionDesc;
using quill::tools::SndBankItemDesc;

// Builds actions and events from item bodies, posts the events, runs a frame and compares the
// plays in the log with the lists. Actions have to be made before the events that list them,
// because an event looks up its action IDs while it is read and fails on a missing one. The test
// holds the creation reference of each object and gives it back at the end, so the counts can be
// followed down to zero.
class EventPostTest : public AudioFrameFixture {
protected:
  // Made and read as the bank reader does; the test holds the creation reference.
  CSndAction* MakePlay(SndUniqueID id, SndUniqueID target) {
    const SndBankItemDesc item =
        ActionRecordItem(id, kSndActionPlay, SndActionDesc{target, 0, 0, 0, std::nullopt});
    CSndAction* const action = CSndAction::Create(kSndActionPlay, id);
    EXPECT_EQ(action->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size())), SND_Success);
    return action;
  }
  CSndEvent* MakeEvent(SndUniqueID id, const std::vector<SndUniqueID>& actions) {
    const SndBankItemDesc item = EventItem(id, actions);
    CSndEvent* const event = CSndEvent::Create(id);
    EXPECT_EQ(event->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size())), SND_Success);
    event->AddToIndex();
    return event;
  }
  static uint32_t Refs(CSndIndexable& object) {
    // AddRef returns the count with the new reference in it, so one less is the count before the
    // call.
    const uint32_t count = object.AddRef() - 1;
    object.Release();
    return count;
  }
  std::vector<std::string> Plays() const {
    std::vector<std::string> plays;
    for (const std::string& line : log.lines) {
      // Searching from position 0 can match only at the start of the line.
      if (line.rfind("play ", 0) == 0) {
        plays.push_back(line);
      }
    }
    return plays;
  }
};

TEST_F(EventPostTest, EachEventPostsItsOwnListAndTheReferencesBalance) {
  MakeNode(41);
  MakeNode(42);
  MakeNode(43);
  CSndAction* const a = MakePlay(1, 41);
  CSndAction* const b = MakePlay(2, 42);
  CSndAction* const c = MakePlay(3, 43);
  CSndEvent* const twice = MakeEvent(10, {1, 2, 1});
  CSndEvent* const shared = MakeEvent(11, {2, 3});
  CSndEvent* const empty = MakeEvent(12, {});

  static_cast<void>(PostEvent(twice, 0));
  static_cast<void>(PostEvent(shared, 0));
  static_cast<void>(PostEvent(empty, 0));
  Frame(1);
  // The lists run back to back in the order posted, 41 42 41 and then 42 43; the empty one adds
  // nothing.
  EXPECT_EQ(Plays(), (std::vector<std::string>{"play 41", "play 42", "play 41", "play 42", "play 43"}));

  log.lines.clear();
  static_cast<void>(PostEvent(shared, 0));
  Frame(1);
  EXPECT_EQ(Plays(), (std::vector<std::string>{"play 42", "play 43"}));

  // One creation reference plus one per listing: a is 1 + 2, b is 1 + 1 + 1 over both events, c is
  // 1 + 1.
  EXPECT_EQ(Refs(*a), 3u);
  EXPECT_EQ(Refs(*b), 3u);
  EXPECT_EQ(Refs(*c), 2u);
  EXPECT_EQ(twice->Release(), 0u);
  EXPECT_EQ(Refs(*a), 1u);
  EXPECT_EQ(Refs(*b), 2u);
  EXPECT_EQ(shared->Release(), 0u);
  EXPECT_EQ(empty->Release(), 0u);
  for (CSndAction* action : {a, b, c}) {
    EXPECT_EQ(action->Release(), 0u);
  }
}

} // namespace
