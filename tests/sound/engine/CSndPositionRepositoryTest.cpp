/*
 * Checks how play positions are stored per playing id and read back in milliseconds, either as
 * last reported or moved on by the time since. A clock advanced by hand makes the elapsed time
 * exact. Reports go in through UpdatePositionInfo and come out through Query, while UpdateTime
 * moves the stamp that extrapolation counts from, so its place among the clock steps decides the
 * expected values.
 */
#include "sound/core/engine/CSndPositionRepository.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/system/Clock.h"
#include "support/sound/SndDefaultPoolFixture.h"

namespace {

// The counter ticks 1,000,000 times a second, so a tick per millisecond is 1000.
class SndPositionRepository : public quill::test::SndDefaultPoolFixture {
protected:
  void SetUp() override {
    SndDefaultPoolFixture::SetUp();
    plat::SetClockSource(&m_clock);
    ASSERT_EQ(m_repo.Init(), SND_Success);
  }
  void TearDown() override {
    // The repository ends before the base fixture does, and the clock source is cleared because
    // m_clock dies with this fixture.
    m_repo.Term();
    plat::SetClockSource(nullptr);
    SndDefaultPoolFixture::TearDown();
  }

  int32_t Query(SndPlayingID id, bool extrapolate, SNDRESULT expected = SND_Success) {
    // Starts at -1 so that a 0 after a failed look-up proves the call wrote the result.
    int32_t ms = -1;
    EXPECT_EQ(m_repo.GetSourcePlayPosition(id, &ms, extrapolate), expected);
    return ms;
  }

  plat::ManualClock m_clock{1'000'000};
  CSndPositionRepository m_repo;
  // The addresses tell the two sources apart, so equal values do not matter.
  const int m_sourceA = 0, m_sourceB = 0;
};

TEST_F(SndPositionRepository, APlayingIdWithoutEntryAnswersFailAndZero) {
  EXPECT_EQ(Query(5, false, SND_Fail), 0);
  EXPECT_EQ(Query(5, true, SND_Fail), 0);
  // Id 5 has no entry, yet the answer is not SND_Fail: the null pointer is refused before the
  // look-up.
  EXPECT_EQ(m_repo.GetSourcePlayPosition(5, nullptr, false), SND_InvalidParameter);
  m_repo.SetRate(5, 0.0f); // nothing to change
  m_repo.Remove(5);
  EXPECT_EQ(m_repo.GetNumEntries(), 0u);
}

TEST_F(SndPositionRepository, ReportedPositionsConvertToMillisecondsCappedAtTheDuration) {
  struct Case {
    SndPositionInfo info;
    int32_t ms;
  };
  const Case cases[] = {
      {{48000, 1.0f, 96000, 48000}, 1000},
      {{12000, 1.0f, 96000, 48000}, 250},
      {{1, 1.0f, 96000, 48000}, 0}, // 0.02 ms, truncated
      {{44099, 1.0f, 441000, 44100}, 999},
      {{96000, 1.0f, 48000, 48000}, 1000},            // past the end: the duration
      {{4000, 1.0f, 8000, 0}, 0},                     // no sample rate yet: no division by zero
      {{0xFFFFFFFF, 1.0f, 0xFFFFFFFF, 1}, INT32_MAX}, // beyond what the result holds: clamped
  };
  SndPlayingID id = 1;
  for (const Case& c : cases) {
    ASSERT_EQ(m_repo.UpdatePositionInfo(id, c.info, &m_sourceA), SND_Success);
    EXPECT_EQ(Query(id, false), c.ms) << c.info.position << "/" << c.info.sampleRate;
    ++id;
  }
}

TEST_F(SndPositionRepository, ExtrapolationAddsTheTimeSinceTheLastFrameAtThePlayRate) {
  m_clock.AdvanceMs(100);
  // The 100 ms before this first report do not count: 40 ms later the answer is 1040, not 1140.
  ASSERT_EQ(m_repo.UpdatePositionInfo(1, {48000, 1.0f, 480000, 48000}, &m_sourceA), SND_Success);
  ASSERT_EQ(m_repo.UpdatePositionInfo(2, {48000, 0.5f, 480000, 48000}, &m_sourceA), SND_Success);
  ASSERT_EQ(m_repo.UpdatePositionInfo(3, {470000, 1.0f, 480000, 48000}, &m_sourceA), SND_Success);

  m_clock.AdvanceMs(40); // between two audio frames
  EXPECT_EQ(Query(1, false), 1000) << "without extrapolation: the last report";
  EXPECT_EQ(Query(1, true), 1040);
  // At half rate, 40 ms of clock time add 20 ms of sound.
  EXPECT_EQ(Query(2, true), 1020);
  EXPECT_EQ(Query(3, true), 9831) << "9791.67 + 40";
  m_clock.AdvanceMs(1000);
  EXPECT_EQ(Query(3, true), 10000) << "never past the duration";

  // The next frame moves the time stamp; a report in it starts the extrapolation over.
  m_repo.UpdateTime();
  ASSERT_EQ(m_repo.UpdatePositionInfo(1, {96000, 1.0f, 480000, 48000}, &m_sourceA), SND_Success);
  EXPECT_EQ(Query(1, true), 2000);
  m_clock.AdvanceMs(5);
  EXPECT_EQ(Query(1, true), 2005);
}

TEST_F(SndPositionRepository, APausedSoundReportsTheSamePositionOnEveryQuery) {
  ASSERT_EQ(m_repo.UpdatePositionInfo(9, {24000, 1.0f, 480000, 48000}, &m_sourceA), SND_Success);
  m_clock.AdvanceMs(10);
  m_repo.UpdateTime();
  m_repo.SetRate(9, 0.0f);
  for (int i = 0; i < 3; ++i) {
    m_clock.AdvanceMs(250);
    EXPECT_EQ(Query(9, true), 500);
    EXPECT_EQ(Query(9, false), 500);
  }
  m_repo.SetRate(9, 1.0f); // resumed: moves on from the time of the resume's frame
  m_clock.AdvanceMs(30);
  // SetRate left the time stamp where UpdateTime put it, before the three steps of 250 ms. So 750
  // + 30 ms are added to the reported 500, giving 1280.
  EXPECT_EQ(Query(9, true), 530 + 750);
}

TEST_F(SndPositionRepository, TheFirstSourceToReportOwnsThePlayingId) {
  ASSERT_EQ(m_repo.UpdatePositionInfo(4, {4800, 1.0f, 48000, 48000}, &m_sourceA), SND_Success);
  // 9600 samples would read as 200 ms; the 100 below shows that the refused report left the entry
  // alone.
  EXPECT_EQ(m_repo.UpdatePositionInfo(4, {9600, 1.0f, 48000, 48000}, &m_sourceB), SND_Fail);
  EXPECT_EQ(Query(4, false), 100);
  EXPECT_EQ(m_repo.UpdatePositionInfo(4, {14400, 1.0f, 48000, 48000}, &m_sourceA), SND_Success);
  EXPECT_EQ(Query(4, false), 300);
}

TEST_F(SndPositionRepository, EntriesGrowPastTheFirstEightAndRemovalKeepsTheOthers) {
  constexpr SndPlayingID kCount = 20;
  for (SndPlayingID id = 1; id <= kCount; ++id) {
    // At 48000 Hz, id * 48 samples are id milliseconds, so an entry mixed up with another by
    // growth or removal shows at once.
    ASSERT_EQ(m_repo.UpdatePositionInfo(id, {id * 48, 1.0f, 480000, 48000}, &m_sourceA), SND_Success);
  }
  EXPECT_EQ(m_repo.GetNumEntries(), kCount);
  // The first, a middle and the last entry added.
  for (const SndPlayingID gone : {1u, 10u, 20u}) {
    m_repo.Remove(gone);
  }
  EXPECT_EQ(m_repo.GetNumEntries(), kCount - 3);
  for (SndPlayingID id = 1; id <= kCount; ++id) {
    const bool gone = id == 1 || id == 10 || id == 20;
    EXPECT_EQ(Query(id, false, gone ? SND_Fail : SND_Success), gone ? 0 : static_cast<int32_t>(id)) << id;
  }
}

} // namespace
