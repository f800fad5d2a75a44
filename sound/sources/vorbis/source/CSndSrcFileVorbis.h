#pragma once
// Plays Vorbis media streamed from a file. The seek table and the set-up packet are read
// from the first stream buffers, whatever their sizes; a packet split between two stream
// buffers is decoded whole from a stitching buffer that holds the end of the one and the
// start of the next.

#include <cstdint>

#include "sound/sources/base/CSndSrcFileBase.h"
#include "sound/sources/vorbis/VorbisContainer.h"
#include "sound/sources/vorbis/source/SndVorbisVoiceDecoder.h"

class CSndSrcFileVorbis final : public CSndSrcFileBase {
public:
  using CSndSrcFileBase::CSndSrcFileBase;
  ~CSndSrcFileVorbis() override;

  void ReleaseBuffer() override { m_decoder.ReleaseOutput(); }
  // Reads the header, the seek table and the set-up packet; SND_StreamHeaderNotReady
  // while the stream has not delivered them.
  SNDRESULT StartStream() override;
  void StopStream() override;
  void GetBuffer(SndVPLState& state) override;
  SNDRESULT VirtualOff(uint32_t behavior, bool useSourceOffset) override;
  SNDRESULT StopLooping() override;
  SNDRESULT ChangeSourcePosition() override;

protected:
  SNDRESULT ParseHeader(const uint8_t* buffer, uint32_t size) override;
  float GetThroughput() const override { return 1.0f; }
  SNDRESULT FindClosestFileOffset(uint32_t frame, uint32_t& realFrame, uint32_t& fileOffset) const override;
  void ForgetPartialData() override { FreeStitch(); }

private:
  enum class HeaderPart : uint8_t { SeekTable, SetupPacket, Gap, Done };

  // Reads what follows the RIFF header up to the first audio packet from the stream.
  [[nodiscard]] SNDRESULT ReadHeaders();
  [[nodiscard]] SNDRESULT ReadHeaderBytes();
  [[nodiscard]] SNDRESULT ReadSetupPacket();
  // The frames the playing sound still drops after a seek become the decoder's to skip.
  uint32_t TakeSkip();
  void ResetDecoder(uint32_t skip);
  // Fewer bytes than a packet may need are held: they move into a stitching buffer and
  // the next stream buffer's first bytes join them.
  [[nodiscard]] SNDRESULT Stitch(SNDRESULT& fetched);
  void FreeStitch();
  // The pass ended without the play passing the loop end: the rest of the pass is
  // dropped and the play wraps.
  void EndPassEarly(SndVPLState& state);
  bool LastPass() const { return m_loopsLeft == 1; }

  SND::VorbisContainerInfo m_vorb;
  uint8_t* m_pSeekTable = nullptr;
  uint32_t m_seekTableRead = 0;
  HeaderPart m_headerPart = HeaderPart::SeekTable;
  uint16_t m_setupSize = 0;
  uint8_t m_setupSizeBytes = 0;
  uint8_t* m_pSetupPacket = nullptr;
  uint32_t m_setupRead = 0;
  uint32_t m_gapLeft = 0;
  SND::VorbisSharedSetup* m_pSetup = nullptr;
  SND::SndVorbisVoiceDecoder m_decoder;
  uint32_t m_framesThisPass = 0;

  uint8_t* m_pStitch = nullptr;
  uint32_t m_stitchOld = 0;     // bytes taken from the old stream buffer
  uint32_t m_stitchFilled = 0;  // bytes in it
  uint32_t m_stitchDecoded = 0; // bytes of it decoded
  uint32_t m_stitchNew = 0;     // bytes of the stream buffer held now that are in it too
};
