#pragma once
// Plays Vorbis media that lies whole in memory: decodes the container's packets into a
// buffer of the buffer cache with the set-up it shares with every voice of the same
// set-up.

#include <cstdint>

#include "sound/sources/base/CSndSrcBaseEx.h"
#include "sound/sources/base/SndSourceMedia.h"
#include "sound/sources/vorbis/VorbisContainer.h"
#include "sound/sources/vorbis/source/SndVorbisVoiceDecoder.h"

class CSndSrcBankVorbis final : public CSndSrcBaseEx {
public:
  using CSndSrcBaseEx::CSndSrcBaseEx;
  ~CSndSrcBankVorbis() override;

  void ReleaseBuffer() override { m_decoder.ReleaseOutput(); }
  SNDRESULT TimeSkip(uint32_t& frames) override;
  void VirtualOn(uint32_t /*behavior*/) override {}
  SNDRESULT VirtualOff(uint32_t behavior, bool useSourceOffset) override;
  SNDRESULT StartStream() override;
  void StopStream() override;
  void GetBuffer(SndVPLState& state) override;
  double GetDuration() const override;
  SNDRESULT StopLooping() override;
  SNDRESULT ChangeSourcePosition() override;
  double GetDurationOnePass() const override;

  uint32_t Position() const { return m_position; }
  bool ReadsBank(const CSndUsageSlot* bank) const override { return m_media.IsOfBank(bank); }

private:
  // Moves to the packet that decoding of `frame` starts from; `skip` receives the frames
  // to drop from it.
  [[nodiscard]] SNDRESULT SeekToFrame(uint32_t frame, uint32_t& skip);
  [[nodiscard]] SNDRESULT SeekToStartOffset(uint32_t& skip);
  void SetEndOfFeed();
  // The decoder starts over at the read position.
  void ResetDecoder(uint32_t skip);
  void JumpToLoopStart();
  bool LastPass() const { return m_loopsLeft == 1; }

  SndSourceMedia m_media;
  SND::VorbisContainerInfo m_vorb;
  const uint8_t* m_pDataStart = nullptr;
  uint32_t m_dataSize = 0;
  const uint8_t* m_pCurrent = nullptr;
  const uint8_t* m_pEndOfFeed = nullptr;
  uint32_t m_position = 0;
  uint8_t* m_pSeekTable = nullptr;
  SND::VorbisSharedSetup* m_pSetup = nullptr;
  SND::SndVorbisVoiceDecoder m_decoder;
  // Frames since the play last started a pass: a loop that yields none ends the play.
  uint32_t m_framesThisPass = 0;
};
