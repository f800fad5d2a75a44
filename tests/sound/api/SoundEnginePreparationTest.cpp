// Preparations asked for with a kind the API does not know: a preparation type other
// than load and unload, or a game-sync group that is neither switch nor state. Each is
// refused before anything reaches the bank thread, and what the game had prepared stays
// prepared.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "sound/core/api/SoundEngine.h"
#include "support/sound/BankEngineFixture.h"

namespace quill::test {
namespace {

constexpr SndUniqueID kBank = 40;
constexpr SndUniqueID kSharedMedium = 77;
constexpr auto kNoKind = static_cast<PreparationType>(2);

struct NoKindCase {
  const char* name;
  std::function<SNDRESULT()> call;
};

void PrintTo(const NoKindCase& c, std::ostream* os) {
  *os << c.name;
}

class PreparationOfNoKind : public BankEngineFixture, public ::testing::WithParamInterface<NoKindCase> {};

TEST_P(PreparationOfNoKind, IsRefusedAndUnpreparesNothing) {
  WriteBank(BankWithSharedMedium(kBank, kSharedMedium));
  ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kBank, SndBankContent_All), SND_Success);
  EXPECT_EQ(GetParam().call(), SND_InvalidParameter);
  // A command that went out would have run by the time a synchronous one returns.
  ASSERT_EQ(SND::SoundEngine::ClearPreparedEvents(), SND_Success);
  SndBankSlotInfo info;
  ASSERT_TRUE(BankInfo(kBank, info)) << "the bank was unprepared";
  EXPECT_EQ(info.prepareCount, 1);
  EXPECT_EQ(info.bankPrepareCount, 1u);
  EXPECT_TRUE(BankCallbacks::Calls().empty());
  ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kBank), SND_Success);
}

const SndUniqueID kOneEvent[1] = {1234};
const SndUniqueID kTwoEvents[2] = {1234, 5678};
const char* const kEventNames[2] = {"One", "Two"};
const SndUniqueID kStates[2] = {3, 4};

const NoKindCase kNoKinds[] = {
    {"PrepareBank", [] { return SND::SoundEngine::PrepareBank(kNoKind, kBank); }},
    {"PrepareBankByName", [] { return SND::SoundEngine::PrepareBank(kNoKind, "40"); }},
    {"PrepareBankWithACallback",
     [] { return SND::SoundEngine::PrepareBank(kNoKind, kBank, &BankCallbacks::Record, nullptr); }},
    {"PrepareBankByWideNameWithACallback",
     [] { return SND::SoundEngine::PrepareBank(kNoKind, u"40", &BankCallbacks::Record, nullptr); }},
    {"PrepareOneEvent", [] { return SND::SoundEngine::PrepareEvent(kNoKind, kOneEvent, 1); }},
    {"PrepareEventsWithACallback",
     [] { return SND::SoundEngine::PrepareEvent(kNoKind, kTwoEvents, 2, &BankCallbacks::Record, nullptr); }},
    {"PrepareEventsByName",
     [] { return SND::SoundEngine::PrepareEvent(kNoKind, const_cast<const char**>(kEventNames), 2); }},
    {"PrepareGameSyncs",
     [] { return SND::SoundEngine::PrepareGameSyncs(kNoKind, SndGroupType::State, 9, kStates, 2); }},
    {"PrepareGameSyncsOfAGroupOfNoKind",
     [] {
       return SND::SoundEngine::PrepareGameSyncs(Preparation_Load, static_cast<SndGroupType>(2), 9, kStates,
                                                 2, &BankCallbacks::Record, nullptr);
     }},
};

INSTANTIATE_TEST_SUITE_P(Calls, PreparationOfNoKind, ::testing::ValuesIn(kNoKinds),
                         [](const ::testing::TestParamInfo<NoKindCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace quill::test
