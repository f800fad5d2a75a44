// The music engine's end against the callbacks of playing music. Music Term called from
// a callback on the engine's own threads would wait for the very thread that runs it and
// free the renderer under the frame that called; called again from a callback that a
// running music Term (or the sound engine's Term) fires, it would free the renderer
// under that Term. There it does nothing, and the game's Term ends the music as ever.
// The whole engine reads a bank from the bank writer: a short segment and a long one on
// the master bus, over a track of DC, and events that play them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sound/core/api/SoundEngine.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/engine/SndCallback.h"
#include "sound/music/MusicEngine.h"
#include "sound/music/engine/CSndMusicRenderer.h"
#include "sound/music/engine/SndMusicTypes.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "support/sound/HangGuard.h"
#include "support/sound/PlayedBank.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndMusicItems.h"

namespace quill::test {
namespace {

namespace qt = quill::tools;

constexpr SndUniqueID kBank = 24;
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kMedium = 600;
constexpr SndUniqueID kShortTrack = 610;
constexpr SndUniqueID kShortSegment = 611;
constexpr SndUniqueID kLongTrack = 620;
constexpr SndUniqueID kLongSegment = 621;
constexpr SndUniqueID kPlayShortAction = 630;
constexpr SndUniqueID kPlayLongAction = 631;
constexpr SndUniqueID kPlayShort = 640; // ends on its own within a few frames
constexpr SndUniqueID kPlayLong = 641;  // plays for ten seconds
constexpr SndGameObjectID kEmitter = 3;

// A segment of `ms` on the master bus whose one track plays the DC medium all along.
void AddSegment(std::vector<qt::SndBankItemDesc>& items, const BankMedia& media, SndUniqueID trackID,
                SndUniqueID segmentID, double ms) {
  qt::SndMusicTrackDesc track;
  track.sources = {media.Source(0, kBank)};
  track.clips = {qt::SndMusicClipDesc{0, kMedium, 0.0, 0.0, 0.0, ms}};
  qt::SndMusicSegmentDesc segment;
  segment.music.node.outputBusID = kMaster;
  segment.music.children = {trackID};
  segment.durationMs = ms;
  segment.markers = {{1, 0.0}, {2, ms}};
  items.push_back(qt::MusicTrackItem(trackID, track));
  items.push_back(qt::MusicSegmentItem(segmentID, segment));
}

qt::SndBankWriter MusicBank() {
  qt::SndBankWriter writer = BankWithHeader(kBank);
  const BankMedia media =
      WriteBankMedia(writer, {{kMedium, ::tools::WritePcmMedia(DcSamples(2, 48000, 4800, 8192)), 0}});
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{})};
  AddSegment(items, media, kShortTrack, kShortSegment, 60.0);
  AddSegment(items, media, kLongTrack, kLongSegment, 10000.0);
  AddPlayEvent(items, kPlayShort, kPlayShortAction, kShortSegment, kBank);
  AddPlayEvent(items, kPlayLong, kPlayLongAction, kLongSegment, kBank);
  writer.Hierarchy(items);
  return writer;
}

class MusicTermFixture : public EngineOverFolderFixture {
protected:
  void SetUp() override {
    EngineOverFolderFixture::SetUp();
    ASSERT_TRUE(MusicBank().WriteFile(dir / (std::to_string(kBank) + ".bnk")));
    ASSERT_NO_FATAL_FAILURE(StartOverFolder(dir.Str()));
    // Before the bank: the music engine reads its music items.
    ASSERT_EQ(SND::MusicEngine::Init(nullptr), SND_Success);
    ASSERT_EQ(SND::SoundEngine::RegisterGameObj(kEmitter), SND_Success);
    ASSERT_EQ(SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId), SND_Success);
  }

  void TearDown() override {
    SND::MusicEngine::Term();
    EngineOverFolderFixture::TearDown();
  }

  static uint32_t TopLevelContexts() {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    const CSndMusicRenderer* const renderer = CSndMusicRenderer::Get();
    return renderer != nullptr ? renderer->GetNumTopLevelContexts() : 0;
  }
};

// ---- music Term where it cannot run ----------------------------------------------------

// Which callback calls music Term: a music sync or the end of a music post on the audio
// thread; a bank's callback on the bank thread; the end of a music post that the game's
// music Term, or the sound engine's Term, brings about on the game's thread.
enum class MusicTermFrom {
  MusicSyncOnAudioThread,
  MusicEndOnAudioThread,
  BankThread,
  MusicEndInMusicTerm,
  MusicEndInEngineTerm
};

struct MusicNestedCase {
  const char* name;
  MusicTermFrom from;
};

void PrintTo(const MusicNestedCase& c, std::ostream* os) {
  *os << c.name;
}

class MusicTermWhereItCannotRun : public MusicTermFixture,
                                  public ::testing::WithParamInterface<MusicNestedCase> {
protected:
  // What the music Term inside the callback met.
  struct Nested {
    std::atomic<bool> onAudioThread{false};
    std::atomic<bool> onBankThread{false};
    std::atomic<bool> rendererAfter{false};
    Returned returned;
  };

  static void CallTerm(Nested& nested) {
    if (nested.returned.Signalled()) {
      return;
    }
    nested.onAudioThread = g_pAudioMgr != nullptr && g_pAudioMgr->IsAudioThread();
    nested.onBankThread = g_pBankMgr != nullptr && g_pBankMgr->IsBankThread();
    SND::MusicEngine::Term();
    nested.rendererAfter = CSndMusicRenderer::Get() != nullptr;
    nested.returned.Signal();
  }

  static void OnMusic(SndCallbackType type, SndCallbackInfo* info) {
    if ((type & (kSndMusicSyncBits | SndCallback_EndOfEvent)) != 0) {
      CallTerm(*static_cast<Nested*>(info->pCookie));
    }
  }

  static void OnBank(SndUniqueID, SNDRESULT, SndMemPoolId, void* cookie) {
    CallTerm(*static_cast<Nested*>(cookie));
  }
};

TEST_P(MusicTermWhereItCannotRun, DoesNothing) {
  const MusicNestedCase& c = GetParam();
  Nested nested;
  const std::string what = std::string("music Term from ") + c.name;
  switch (c.from) {
  case MusicTermFrom::MusicSyncOnAudioThread:
    ASSERT_NE(SND::SoundEngine::PostEvent(kPlayLong, kEmitter, kSndMusicSyncEntry, &OnMusic, &nested), 0u);
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    nested.returned.ExpectWithin(what);
    EXPECT_TRUE(nested.onAudioThread);
    EXPECT_TRUE(nested.rendererAfter) << "the music engine went from under its audio thread";
    break;
  case MusicTermFrom::MusicEndOnAudioThread:
    ASSERT_NE(SND::SoundEngine::PostEvent(kPlayShort, kEmitter, SndCallback_EndOfEvent, &OnMusic, &nested),
              0u);
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    nested.returned.ExpectWithin(what);
    EXPECT_TRUE(nested.onAudioThread);
    EXPECT_TRUE(nested.rendererAfter) << "the music engine went from under its audio thread";
    break;
  case MusicTermFrom::BankThread:
    ASSERT_NE(SND::SoundEngine::PostEvent(kPlayLong, kEmitter), 0u);
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    ASSERT_EQ(SND::SoundEngine::LoadBank(kBank + 1, &OnBank, &nested, kSndInvalidPoolId), SND_Success);
    nested.returned.ExpectWithin(what);
    EXPECT_TRUE(nested.onBankThread);
    EXPECT_TRUE(nested.rendererAfter) << "the music engine went from under its bank thread";
    break;
  case MusicTermFrom::MusicEndInMusicTerm:
  case MusicTermFrom::MusicEndInEngineTerm:
    FramesFromTheTest();
    ASSERT_NE(SND::SoundEngine::PostEvent(kPlayLong, kEmitter, SndCallback_EndOfEvent, &OnMusic, &nested),
              0u);
    Frame();
    Frame();
    ASSERT_EQ(TopLevelContexts(), 1u);
    if (c.from == MusicTermFrom::MusicEndInMusicTerm) {
      ExpectReturns("the game's music Term", [] { SND::MusicEngine::Term(); });
    } else {
      ExpectReturns("the game's Term", [] { SND::SoundEngine::Term(); });
    }
    ASSERT_TRUE(nested.returned.Signalled()) << "the music post never ended";
    EXPECT_TRUE(nested.rendererAfter) << "the music engine went from under its own Term";
    EXPECT_EQ(CSndMusicRenderer::Get(), nullptr) << "the game's Term left the music engine";
    break;
  }
  // The game's Terms, from the game, take everything down as ever.
  ExpectReturns("the game's music Term", [] { SND::MusicEngine::Term(); });
  EXPECT_EQ(CSndMusicRenderer::Get(), nullptr);
  ExpectReturns("the game's Term", [] { SND::SoundEngine::Term(); });
  EXPECT_FALSE(SND::SoundEngine::IsInitialized());
  EXPECT_FALSE(AnyManager());
}

const MusicNestedCase kMusicNestedCases[] = {
    {"MusicSyncOnAudioThread", MusicTermFrom::MusicSyncOnAudioThread},
    {"MusicEndOnAudioThread", MusicTermFrom::MusicEndOnAudioThread},
    {"BankThread", MusicTermFrom::BankThread},
    {"MusicEndInMusicTerm", MusicTermFrom::MusicEndInMusicTerm},
    {"MusicEndInEngineTerm", MusicTermFrom::MusicEndInEngineTerm},
};

INSTANTIATE_TEST_SUITE_P(EachPlace, MusicTermWhereItCannotRun, ::testing::ValuesIn(kMusicNestedCases),
                         [](const ::testing::TestParamInfo<MusicNestedCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace quill::test
