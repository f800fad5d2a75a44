// Preparations through the API: events (the banks and media their play actions need),
// banks (structure, or structure and media) and game syncs; each undone on failure, and
// counted so that as many unpreparations give everything back.
#include <gtest/gtest.h>

#include <vector>

#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/hierarchy/CSndPreparationAware.h"
#include "support/sound/BankEngineFixture.h"

namespace quill::test {
namespace {

// Drives the preparation calls of the sound engine against two small banks written to disk and
// checks the counts, media entries, objects and pool use they leave. The fixture loads the event
// bank alone, so the sound bank comes in through a preparation or, in one test, an explicit load.
// Event and bank preparations share one count on the bank's slot, and a second count tells the
// game's own bank preparations apart. Tests that touch banks end by comparing the engine with the
// state right after setup. The game sync tests instead put a recording member into a group and
// compare the calls it receives.
constexpr SndUniqueID kEventBank = 300; // events and actions
constexpr SndUniqueID kSoundBank = 200; // sounds and their media
// No bank is written under this ID, so a play action that names it fails when its bank is looked
// for.
constexpr SndUniqueID kMissingBank = 999;
constexpr SndUniqueID kPlay = 600;
constexpr SndUniqueID kPlayMissing = 601;
constexpr SndUniqueID kPlayBroken = 602;
constexpr SndUniqueID kEvent = 700;
constexpr SndUniqueID kEventFailing = 701;
constexpr SndUniqueID kEventBroken = 702;
constexpr SndUniqueID kSound = 510;
constexpr SndUniqueID kBrokenSound = 511;
constexpr SndUniqueID kMedium = 10;

class BankPrepareTest : public BankEngineFixture {
protected:
  void SetUp() override {
    BankEngineFixture::SetUp();
    BankPlan sounds;
    sounds.bankID = kSoundBank;
    // The sound below refers to the first medium only. The second has no sound that plays it,
    // which lets the tests tell an event's preparation (first medium) from a full bank preparation
    // (both).
    sounds.media = {Medium(kMedium, 700, 3), Medium(kMedium + 1, 100)};
    sounds.sounds = {{kSound, kMedium}};
    // A sound whose source runs past the end of its bank's file.
    tools::SndSourceDesc past;
    past.sourceID = 99;
    past.fileID = kSoundBank;
    // The source would end at 100 + 65536 = 65636. The sound's structure can still be read from
    // the bank; it is preparing its medium that fails.
    past.offset = 100;
    past.size = 64 * 1024;
    sounds.items.push_back(tools::MakeItem(SndBankItemType::Sound, kBrokenSound, tools::SourceRecord(past)));
    WriteBank(sounds);

    BankPlan events;
    events.bankID = kEventBank;
    // The order inside each event matters. The stop comes before the play in the first event, so
    // preparation has to pass over it and go on; in the two failing events a good play comes
    // first, so there is already something to give back when the second action fails.
    events.items = {PlayActionItem(kPlay, kSound, kSoundBank),
                    PlayActionItem(kPlayMissing, kSound, kMissingBank),
                    PlayActionItem(kPlayBroken, kBrokenSound, kSoundBank),
                    tools::ActionItem(603, 0x1010, {0, 0, 0, 0, 0, 0, 0, 0}), // a stop: nothing to prepare
                    EventItem(kEvent, {603, kPlay}),
                    EventItem(kEventFailing, {kPlay, kPlayMissing}),
                    EventItem(kEventBroken, {kPlay, kPlayBroken})};
    WriteBank(events);
    ASSERT_EQ(SND::SoundEngine::LoadBank(kEventBank, kSndInvalidPoolId), SND_Success);
    // Taken after the event bank's load and before any preparation, so that later counts can be
    // compared with it.
    m_eventBankObjects = IndexCount();
  }

  // The ID must belong to an event that is in the index, since the result of the lookup is used
  // without a check. The lookup adds a reference, which is released once the count is read;
  // otherwise the helper itself would keep the event referenced.
  uint32_t PreparationCount(SndUniqueID eventID) {
    CSndIndexable* const event = g_pIndex->GetTable(SndIndexTable::Events).GetPtrAndAddRef(eventID);
    const uint32_t count = static_cast<CSndEvent*>(event)->GetPreparationCount();
    event->Release();
    return count;
  }

  // Only the event bank is there, as after its load.
  void ExpectOnlyTheEventBank() {
    // These checks do not stop the test, so one failure still shows which of bank, media, objects
    // and pool memory was left over.
    EXPECT_EQ(Banks().GetNumBanks(), 1u);
    EXPECT_EQ(Banks().GetNumMediaEntries(), 0u);
    EXPECT_EQ(IndexCount(), m_eventBankObjects);
    EXPECT_EQ(PreparedPoolUsed(), 0u);
  }

  uint32_t m_eventBankObjects = 0;
};

// The event's count goes 1, 2, 1, 0 and then stays at 0. Only the steps from 0 to 1 and from 1 to
// 0 touch the bank and its medium.
TEST_F(BankPrepareTest, AnEventPreparedTwiceNeedsTwoUnpreparations) {
  const SndUniqueID events[] = {kEvent};
  ASSERT_EQ(SND::SoundEngine::PrepareEvent(Preparation_Load, events, 1), SND_Success);
  SndBankSlotInfo bank;
  ASSERT_TRUE(BankInfo(kSoundBank, bank)) << "the play action's bank, its structure only";
  EXPECT_EQ(bank.prepareCount, 1);
  // The event's hold shows in the slot's overall count only; this one counts preparations made
  // through PrepareBank.
  EXPECT_EQ(bank.bankPrepareCount, 0u);
  EXPECT_EQ(bank.loadCount, 0);
  // Both sounds are listed although the event plays one: the structure is read for the whole bank,
  // while media are picked by what is played.
  EXPECT_EQ(bank.numObjects, 2u);
  SndMediaEntryInfo medium;
  ASSERT_TRUE(MediaInfo(kMedium, medium)) << "the element's medium, read from the bank's file";
  EXPECT_TRUE(medium.prepared);
  EXPECT_EQ(medium.refCount, 1u);
  EXPECT_FALSE(MediaInfo(kMedium + 1, medium)) << "only what the element plays";
  EXPECT_EQ(PreparationCount(kEvent), 1u);

  FakeBankSource& source = NewSource();
  ASSERT_TRUE(source.Play(kMedium));
  EXPECT_TRUE(source.HoldsItsMedium());
  EXPECT_EQ(source.Slot(), nullptr) << "a prepared copy holds no bank";
  // The source lets go before the unpreparations, so that it is not what keeps the medium when no
  // media entry is expected to be left.
  source.End();

  ASSERT_EQ(SND::SoundEngine::PrepareEvent(Preparation_Load, events, 1), SND_Success);
  EXPECT_EQ(PreparationCount(kEvent), 2u);
  ASSERT_TRUE(BankInfo(kSoundBank, bank));
  EXPECT_EQ(bank.prepareCount, 1) << "the second preparation only counts";
  ASSERT_TRUE(MediaInfo(kMedium, medium));
  EXPECT_EQ(medium.refCount, 1u);

  ASSERT_EQ(SND::SoundEngine::PrepareEvent(Preparation_Unload, events, 1), SND_Success);
  EXPECT_EQ(PreparationCount(kEvent), 1u);
  EXPECT_TRUE(BankInfo(kSoundBank, bank));
  EXPECT_TRUE(MediaInfo(kMedium, medium));

  ASSERT_EQ(SND::SoundEngine::PrepareEvent(Preparation_Unload, events, 1), SND_Success);
  EXPECT_EQ(PreparationCount(kEvent), 0u);
  ExpectOnlyTheEventBank();
  // Once more: nothing is prepared, nothing goes.
  EXPECT_EQ(SND::SoundEngine::PrepareEvent(Preparation_Unload, events, 1), SND_Success);
  // The count does not go below zero, and the surplus call still reports success.
  ExpectOnlyTheEventBank();
}

// The events go to one call in this order, and the result is that of the first one that fails.
struct FailureCase {
  const char* name;
  std::vector<SndUniqueID> events;
  SNDRESULT result;
};
// GoogleTest finds this overload by the argument's type and prints the case's name in place of its
// raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class BankPrepareFailureTest : public BankPrepareTest, public ::testing::WithParamInterface<FailureCase> {};

// A preparation that fails gives back what it did, the play actions before the failing
// one and the events before the failing event, last first.
TEST_P(BankPrepareFailureTest, IsUndone) {
  const FailureCase& c = GetParam();
  // With the first event followed by the failing one, the first reaches a count of 1, the second
  // prepares its good play and then finds no bank 999. The good play is given back, then the first
  // event, so its count is 0 again.
  EXPECT_EQ(SND::SoundEngine::PrepareEvent(Preparation_Load, c.events.data(),
                                           static_cast<uint32_t>(c.events.size())),
            c.result);
  // Events that are not part of the case are checked too. The unknown ID 12345 is left out, since
  // it has no object to ask.
  for (SndUniqueID event : {kEvent, kEventFailing, kEventBroken}) {
    EXPECT_EQ(PreparationCount(event), 0u) << event;
  }
  ExpectOnlyTheEventBank();
}

// The first two cases fail between two actions of one event, the last two between two events of
// one call, so both levels of undoing are covered. The names become part of the test names and so
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Events, BankPrepareFailureTest,
    ::testing::Values(FailureCase{"ASecondActionsBankIsMissing", {kEventFailing}, SND_FileNotFound},
                      FailureCase{"ASecondActionsMediumIsPastItsFile", {kEventBroken}, SND_Fail},
                      FailureCase{"AnEventAfterAPreparedOneIsMissing", {kEvent, 12345}, SND_IdNotFound},
                      FailureCase{
                          "AnEventAfterAPreparedOneFails", {kEvent, kEventFailing}, SND_FileNotFound}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// An ID that is not in the index is an error even when unpreparing, unlike a known event whose
// count is already zero.
TEST_F(BankPrepareTest, UnpreparingAnUnknownEventReports15) {
  const SndUniqueID events[] = {12345};
  EXPECT_EQ(SND::SoundEngine::PrepareEvent(Preparation_Unload, events, 1), SND_IdNotFound);
}

// The same event twice in one call counts twice, and one clearing call takes the count from 2
// straight to 0.
TEST_F(BankPrepareTest, ClearPreparedEventsUnpreparesThemAll) {
  const SndUniqueID events[] = {kEvent, kEvent};
  ASSERT_EQ(SND::SoundEngine::PrepareEvent(Preparation_Load, events, 2), SND_Success);
  EXPECT_EQ(PreparationCount(kEvent), 2u);
  EXPECT_EQ(SND::SoundEngine::ClearPreparedEvents(), SND_Success);
  EXPECT_EQ(PreparationCount(kEvent), 0u);
  ExpectOnlyTheEventBank();
}

// Each case unprepares exactly once more than it prepares.
struct SurplusUnpreparationCase {
  const char* name;
  int bankPreparations;
  int bankUnpreparations;
};
void PrintTo(const SurplusUnpreparationCase& c, std::ostream* os) {
  *os << c.name;
}

class BankSurplusUnpreparationTest : public BankPrepareTest,
                                     public ::testing::WithParamInterface<SurplusUnpreparationCase> {};

// The game unprepares a bank more often than it prepared it while an event's preparation
// also holds the bank: the surplus finds no preparation of the game's to give back. The
// event keeps the bank until its own unpreparation, and that one in turn leaves the
// bank's next preparation by the game, media and all, in place.
TEST_P(BankSurplusUnpreparationTest, LeavesEveryOtherPreparationInPlace) {
  const SurplusUnpreparationCase& c = GetParam();
  const SndUniqueID events[] = {kEvent};
  // The event's preparation comes first, so the bank's overall count starts at 1. With two
  // preparations and three unpreparations it goes to 3, back to 1, and the third unpreparation
  // must leave it there.
  ASSERT_EQ(SND::SoundEngine::PrepareEvent(Preparation_Load, events, 1), SND_Success);
  for (int i = 0; i < c.bankPreparations; ++i) {
    ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kSoundBank, SndBankContent_StructureOnly),
              SND_Success);
  }
  for (int i = 0; i < c.bankUnpreparations; ++i) {
    // The surplus call also reports success, so the result does not tell the game that nothing was
    // given back.
    EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kSoundBank), SND_Success);
  }
  SndBankSlotInfo bank;
  // The answer is kept rather than asserted, so the fields are read only if the bank was found and
  // the second half of the test still runs if it was not.
  bool listed = BankInfo(kSoundBank, bank);
  EXPECT_TRUE(listed) << "the event's preparation still holds its bank";
  if (listed) {
    EXPECT_EQ(bank.prepareCount, 1);
    EXPECT_EQ(bank.bankPrepareCount, 0u);
    EXPECT_EQ(bank.numObjects, 2u);
  }

  // The overall count is now 2, one for the event and one for the game. The event's unpreparation
  // must take its own share and leave the game's count at 1, with the media still there.
  ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kSoundBank, SndBankContent_All), SND_Success);
  ASSERT_EQ(SND::SoundEngine::PrepareEvent(Preparation_Unload, events, 1), SND_Success);
  listed = BankInfo(kSoundBank, bank);
  EXPECT_TRUE(listed) << "the game's preparation still holds the bank";
  if (listed) {
    EXPECT_EQ(bank.prepareCount, 1);
    EXPECT_EQ(bank.bankPrepareCount, 1u);
    EXPECT_EQ(bank.flags & CSndUsageSlot::kMediaPrepared, CSndUsageSlot::kMediaPrepared);
  }
  FakeBankSource& source = NewSource();
  // The event never brought this medium in, so playing it proves that the full preparation read
  // the media and that the event's unpreparation did not take them along.
  EXPECT_TRUE(source.Play(kMedium + 1)) << "a medium only the bank's preparation holds";
  EXPECT_TRUE(source.HoldsItsMedium());
  source.End();

  EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kSoundBank), SND_Success);
  ExpectOnlyTheEventBank();
}

INSTANTIATE_TEST_SUITE_P(Banks, BankSurplusUnpreparationTest,
                         ::testing::Values(SurplusUnpreparationCase{"NeverPrepared", 0, 1},
                                           SurplusUnpreparationCase{"PreparedOnceUnpreparedTwice", 1, 2},
                                           SurplusUnpreparationCase{"PreparedTwiceUnpreparedThrice", 2, 3}),
                         [](const ::testing::TestParamInfo<SurplusUnpreparationCase>& info) {
                           return std::string(info.param.name);
                         });

// Unlike an event's preparation, this brings in the second medium too, which no sound in the bank
// plays.
TEST_F(BankPrepareTest, ABankPreparedWithItsMediaHoldsCopiesOfThemAll) {
  ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kSoundBank, SndBankContent_All), SND_Success);
  SndBankSlotInfo bank;
  ASSERT_TRUE(BankInfo(kSoundBank, bank));
  EXPECT_EQ(bank.prepareCount, 1);
  EXPECT_EQ(bank.bankPrepareCount, 1u);
  EXPECT_EQ(bank.flags & CSndUsageSlot::kMediaPrepared, CSndUsageSlot::kMediaPrepared);
  FakeBankSource& source = NewSource();
  for (SndUniqueID medium : {kMedium, kMedium + 1}) {
    ASSERT_TRUE(source.Play(medium)) << medium;
    EXPECT_TRUE(source.HoldsItsMedium()) << medium;
    EXPECT_EQ(source.Slot(), nullptr);
  }
  source.End();
  // A second preparation only counts; structure only on a bank whose media are there
  // needs nothing either.
  ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kSoundBank, SndBankContent_All), SND_Success);
  ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kSoundBank, SndBankContent_StructureOnly),
            SND_Success);
  ASSERT_TRUE(BankInfo(kSoundBank, bank));
  EXPECT_EQ(bank.prepareCount, 3);
  // Still two: a further read of the bank would have listed its sounds again and made this 4, as
  // in the next test.
  EXPECT_EQ(bank.numObjects, 2u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kSoundBank), SND_Success);
  }
  ExpectOnlyTheEventBank();
}

TEST_F(BankPrepareTest, TheMediaOfABankPreparedStructureFirstComeWithItsFullPreparation) {
  ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kSoundBank, SndBankContent_StructureOnly),
            SND_Success);
  EXPECT_EQ(Banks().GetNumMediaEntries(), 0u);
  ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kSoundBank, SndBankContent_All), SND_Success);
  EXPECT_EQ(Banks().GetNumMediaEntries(), 2u);
  SndBankSlotInfo bank;
  ASSERT_TRUE(BankInfo(kSoundBank, bank));
  // Two sounds from the structure preparation and the same two from the full one, 2 + 2 = 4. The
  // count is of listings, not of distinct objects.
  EXPECT_EQ(bank.numObjects, 4u) << "the second read lists the sounds again";
  EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kSoundBank), SND_Success);
  // The overall count went from 2 to 1. Media are not tied to the preparation that brought them
  // in; they go when the count reaches zero.
  EXPECT_EQ(Banks().GetNumMediaEntries(), 2u) << "the media stay with the last preparation";
  EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kSoundBank), SND_Success);
  ExpectOnlyTheEventBank();
}

// The error result does not mean that nothing happened: the preparation is counted and needs its
// own unpreparation, besides the unload that matches the load.
TEST_F(BankPrepareTest, PreparingTheMediaOfALoadedBankReports69AndStillCounts) {
  ASSERT_EQ(SND::SoundEngine::LoadBank(kSoundBank, kSndInvalidPoolId), SND_Success);
  EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kSoundBank, SndBankContent_All),
            SND_BankAlreadyLoaded);
  SndBankSlotInfo bank;
  ASSERT_TRUE(BankInfo(kSoundBank, bank));
  EXPECT_EQ(bank.prepareCount, 1);
  // The media belong to the loaded bank here, so the slot is not marked as holding prepared
  // copies.
  EXPECT_EQ(bank.flags & CSndUsageSlot::kMediaPrepared, 0);
  EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kSoundBank), SND_Success);
  EXPECT_EQ(SND::SoundEngine::UnloadBank(kSoundBank), SND_Success);
  ExpectOnlyTheEventBank();
}

TEST_F(BankPrepareTest, AFailedBankPreparationKeepsWhatEarlierOnesHold) {
  ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kSoundBank, SndBankContent_StructureOnly),
            SND_Success);
  // The structure is already in memory, but the full preparation has to go back to the file for
  // the media, so removing it makes only the second call fail.
  std::filesystem::remove(dir / "200.bnk");
  EXPECT_NE(SND::SoundEngine::PrepareBank(Preparation_Load, kSoundBank, SndBankContent_All), SND_Success);
  SndBankSlotInfo bank;
  ASSERT_TRUE(BankInfo(kSoundBank, bank)) << "the first preparation still holds it";
  EXPECT_EQ(bank.prepareCount, 1);
  // Both counts are those of the first preparation; the failed one left no share in either, so a
  // single unpreparation is enough.
  EXPECT_EQ(bank.bankPrepareCount, 1u);
  EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kSoundBank), SND_Success);
  ExpectOnlyTheEventBank();
}

// A switch container that prepares children for the game syncs of its group, refusing one.
class FakePreparationMember final : public CSndPreparationAware {
public:
  // The call is recorded before it is answered, so a refused preparation appears in the list as
  // well. Unpreparing is never refused.
  SNDRESULT ModifyActiveState(uint32_t gameSyncID, bool prepare) override {
    calls.push_back({gameSyncID, prepare});
    return prepare && gameSyncID == refused ? SND_InsufficientMemory : SND_Success;
  }
  struct Call {
    uint32_t id;
    bool prepare;
    // Lets whole call lists be compared at once, order included.
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  // The tests set this to an ID they use; the default of 0 matches none of theirs.
  uint32_t refused = 0;
};

TEST_F(BankPrepareTest, GameSyncsArePreparedInOrderAndUndoneOnFailure) {
  FakePreparationMember member;
  member.refused = 3;
  {
    // The group is looked up and changed under the lock, and the scope ends before the engine is
    // called.
    const plat::CriticalSectionLock lock(g_pStateMgr->GetPreparationLock());
    SndPreparationGroup* const group = g_pStateMgr->GetPreparationGroup(SndGroupType::State, 40);
    ASSERT_NE(group, nullptr);
    group->AddMember(&member);
  }
  const SndUniqueID states[] = {1, 2, 3, 4};
  EXPECT_EQ(SND::SoundEngine::PrepareGameSyncs(Preparation_Load, SndGroupType::State, 40, states, 4),
            SND_InsufficientMemory);
  using Call = FakePreparationMember::Call;
  // State 3 is refused, so 4 is never tried. Then 2 and 1 are undone in reverse order; 3 gets no
  // unpreparation, as it never became prepared.
  EXPECT_EQ(member.calls, (std::vector<Call>{{1, true}, {2, true}, {3, true}, {2, false}, {1, false}}));
  member.calls.clear();
  EXPECT_EQ(SND::SoundEngine::PrepareGameSyncs(Preparation_Load, SndGroupType::State, 40, states, 2),
            SND_Success);
  EXPECT_EQ(SND::SoundEngine::PrepareGameSyncs(Preparation_Unload, SndGroupType::State, 40, states, 2),
            SND_Success);
  // An ordinary unpreparation follows the order of the list, 1 then 2, unlike the reversed undoing
  // after a failure.
  EXPECT_EQ(member.calls, (std::vector<Call>{{1, true}, {2, true}, {1, false}, {2, false}}));
  {
    const plat::CriticalSectionLock lock(g_pStateMgr->GetPreparationLock());
    SndPreparationGroup* const group = g_pStateMgr->GetPreparationGroup(SndGroupType::State, 40, false);
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->IsPrepared(1));
    // The group was given the address of a local object, so the member has to leave before the
    // test returns.
    group->RemoveMember(&member);
  }
}

// A failed preparation takes back only what it prepared itself: a game sync that an
// earlier call prepared stays prepared for that call, whose media its members keep.
TEST_F(BankPrepareTest, AFailedGameSyncPreparationKeepsWhatEarlierOnesPrepared) {
  FakePreparationMember member;
  member.refused = 3;
  {
    const plat::CriticalSectionLock lock(g_pStateMgr->GetPreparationLock());
    SndPreparationGroup* const group = g_pStateMgr->GetPreparationGroup(SndGroupType::Switch, 41);
    ASSERT_NE(group, nullptr);
    group->AddMember(&member);
  }
  const SndUniqueID first[] = {1};
  ASSERT_EQ(SND::SoundEngine::PrepareGameSyncs(Preparation_Load, SndGroupType::Switch, 41, first, 1),
            SND_Success);
  // State 1 is already prepared and stands between a new one and the refused one, so the undoing
  // passes over it on its way back to 2.
  const SndUniqueID later[] = {2, 1, 3};
  EXPECT_EQ(SND::SoundEngine::PrepareGameSyncs(Preparation_Load, SndGroupType::Switch, 41, later, 3),
            SND_InsufficientMemory);
  using Call = FakePreparationMember::Call;
  // The first entry is from the earlier call. In the later call 2 is prepared, 1 causes no call
  // because it already is, 3 is refused, and only 2 is taken back.
  EXPECT_EQ(member.calls, (std::vector<Call>{{1, true}, {2, true}, {3, true}, {2, false}}))
      << "only the game sync the failed call prepared is unprepared";
  {
    const plat::CriticalSectionLock lock(g_pStateMgr->GetPreparationLock());
    SndPreparationGroup* const group = g_pStateMgr->GetPreparationGroup(SndGroupType::Switch, 41, false);
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->IsPrepared(1)) << "the first call's preparation was lost";
    EXPECT_FALSE(group->IsPrepared(2));
    EXPECT_FALSE(group->IsPrepared(3));
  }
  member.calls.clear();
  EXPECT_EQ(SND::SoundEngine::PrepareGameSyncs(Preparation_Unload, SndGroupType::Switch, 41, first, 1),
            SND_Success);
  // One unpreparation reaches the member, so the failed call neither took the first call's
  // preparation nor left an extra one on top of it.
  EXPECT_EQ(member.calls, (std::vector<Call>{{1, false}}));
  {
    const plat::CriticalSectionLock lock(g_pStateMgr->GetPreparationLock());
    SndPreparationGroup* const group = g_pStateMgr->GetPreparationGroup(SndGroupType::Switch, 41, false);
    ASSERT_NE(group, nullptr);
    group->RemoveMember(&member);
  }
}

} // namespace
} // namespace quill::test
