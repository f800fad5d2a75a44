#pragma once
// What the sources of streamed files share: the automatic stream that reads the file
// ahead, wrapping to the loop start while passes remain; the stream buffer being read;
// the play position; seeks, time skips and virtual voices. The codec reads the header
// and turns the buffer's bytes into frames.

#include <cstdint>

#include "sound/core/streaming/ISndStream.h"
#include "sound/sources/base/CSndSrcBaseEx.h"
#include "sound/sources/base/SndSourceMedia.h"

class CSndSrcFileBase : public CSndSrcBaseEx {
public:
  using CSndSrcBaseEx::CSndSrcBaseEx;

  // Opens the stream, takes the header from the bank's prefetched bytes or from the
  // first stream buffer (SND_StreamHeaderNotReady until it arrives), then starts.
  SNDRESULT StartStream() override;
  void StopStream() override;
  SNDRESULT TimeSkip(uint32_t& frames) override;
  void VirtualOn(uint32_t behavior) override;
  SNDRESULT VirtualOff(uint32_t behavior, bool useSourceOffset) override;
  SNDRESULT StopLooping() override;
  SNDRESULT ChangeSourcePosition() override;
  double GetDuration() const override;
  double GetDurationOnePass() const override;
  // The bank's prefetched first bytes of the file are held until the stream stops.
  bool ReadsBank(const CSndUsageSlot* bank) const override { return m_prefetch.IsOfBank(bank); }

  // The stream reading the file; null before it is opened.
  SND::ISndAutoStream* GetStream() const { return m_pStream; }
  uint32_t TotalFrames() const { return m_totalFrames; }
  uint32_t Position() const { return m_position; }
  uint16_t LoopsAhead() const { return m_loopsAhead; }

protected:
  static constexpr uint32_t kMinBufferSize = 2048;

  // Reads the header from the file's first bytes and sets the format, the total, the
  // data and loop offsets and the stream's heuristics.
  [[nodiscard]] virtual SNDRESULT ParseHeader(const uint8_t* buffer, uint32_t size) = 0;
  // Bytes a millisecond the codec reads.
  virtual float GetThroughput() const = 0;
  // The nearest frame at or before `frame` that decoding can start from, and where.
  [[nodiscard]] virtual SNDRESULT FindClosestFileOffset(uint32_t frame, uint32_t& realFrame,
                                                        uint32_t& fileOffset) const = 0;

  // Bytes a codec keeps from one stream buffer for the next (a split frame, block or
  // packet) no longer follow once the stream moves.
  virtual void ForgetPartialData() {}

  // The stream, created and started; with `usePrefetch`, the bank's first bytes of the
  // file become the first buffer and the header is read from them.
  [[nodiscard]] SNDRESULT OpenStream(bool usePrefetch);
  // The first stream buffer read as the header: SND_StreamHeaderNotReady while none has
  // come. With `applySeek` a pending seek moves the stream, else the bytes up to the data
  // start are passed over.
  [[nodiscard]] SNDRESULT ReadFirstBuffer(bool applySeek);
  // The next stream buffer becomes the one read. SND_DataReady, SND_NoDataReady, or a
  // failure: SND_Fail too once the file has ended short of the pass.
  [[nodiscard]] SNDRESULT NextStreamBuffer();
  // Gives back the buffer being read (or forgets the prefetched bytes).
  void DropBuffer();
  // Before a voice's first buffer, when it must wait: SND_DataReady once buffered,
  // SND_NoDataReady until then.
  [[nodiscard]] SNDRESULT WaitForBuffering();
  // Before a buffer is read: the buffering wait, then a stream buffer with bytes in it.
  // SND_DataReady when bytes are held; else the result the state takes (SND_Fail once
  // the stream has delivered its end, or the file has ended, and nothing is held).
  [[nodiscard]] SNDRESULT PrepareBytes();
  // Opens the stream on the first start: from the bank's prefetched bytes unless a seek
  // is pending.
  [[nodiscard]] SNDRESULT OpenOnce();
  // The buffer's share of `frames` frames from `data`: markers, position, then the end
  // of the media or the wrap of the loop. True when the play wrapped to the loop start.
  bool Fill(SndVPLState& state, const void* data, uint32_t frames);
  // Moves the stream to where decoding of the seek's frame starts; the frames between
  // are left to the pipeline to drop.
  [[nodiscard]] SNDRESULT SeekToStartOffset();
  [[nodiscard]] SNDRESULT SeekToFrame(uint32_t frame);
  // The stream's loop region and priority.
  [[nodiscard]] SNDRESULT SetStreamHeuristics(float throughput);
  // The stream reads the last pass: it runs to the data's end.
  bool StreamOnLastPass() const { return m_loopsLeft != 0 && m_loopsLeft - m_loopsAhead == 1; }
  bool EndDelivered() const { return (m_flags & kEndDelivered) != 0; }
  bool Looping() const { return m_loopsLeft != 1; }
  bool HoldsBuffer() const { return m_pBuffer != nullptr; }
  // Consumes bytes of the buffer being read.
  void Consume(uint32_t bytes) {
    m_pBuffer += bytes;
    m_bytesHeld -= bytes;
  }

  SND::ISndAutoStream* m_pStream = nullptr;
  uint32_t m_totalFrames = 0;
  uint32_t m_position = 0;
  uint32_t m_dataSize = 0;
  uint32_t m_dataOffset = 0;
  const uint8_t* m_pBuffer = nullptr; // into the buffer being read
  uint32_t m_bytesHeld = 0;           // left in it
  uint32_t m_filePosition = 0;        // just past it
  uint32_t m_skip = 0;                // at the start of the next buffer
  uint32_t m_loopStartOffset = 0;
  uint32_t m_loopEndOffset = 0; // one past the loop's last byte
  uint16_t m_loopsAhead = 0;    // passes the stream has wrapped ahead of the play
  uint8_t m_flags = 0;
  bool m_headerRead = false;
  SndSourceMedia m_prefetch;

  static constexpr uint8_t kEndDelivered = 0x1;
  static constexpr uint8_t kPrefetchHeld = 0x2; // the buffer read is the bank's prefetched bytes
  // The file ended before the pass did (it is shorter than its header says): the stream
  // wraps a loop at the file's end, so nothing it gives after this buffer follows it.
  static constexpr uint8_t kFileEnded = 0x4;

private:
  // Takes a buffer of the stream (or the prefetched bytes) as the one read: skips the
  // bytes before where reading resumes and cuts it at the end of the pass, wrapping the
  // stream to the loop start when another pass follows.
  [[nodiscard]] SNDRESULT ProcessBuffer(const uint8_t* buffer, uint32_t size);
  [[nodiscard]] SNDRESULT Reposition(uint32_t offset);
  // Whether the open file holds no byte at or past `position`.
  bool FileEndsBefore(uint32_t position) const;
  void RefreshPriority();
  int8_t Priority() const;
  bool m_holdsStreamBuffer = false;
};
