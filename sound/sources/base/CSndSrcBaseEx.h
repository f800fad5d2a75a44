#pragma once
// What every media source shares: the markers of its media and the buffers' share of
// them, the loops left and the loop region, the start-offset arithmetic, and the play
// position it reports.

#include <cstdint>

#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndAudioFormat.h"
#include "sound/pipeline/nodes/CSndVPLSrcNode.h"
#include "sound/sources/base/SndMarkerList.h"

struct SndMediaHeader;

class CSndSrcBaseEx : public CSndVPLSrcNode {
public:
  // Loops left start at the playing sound's loop count.
  explicit CSndSrcBaseEx(CSndPlaybackInstance* instance);
  ~CSndSrcBaseEx() override { m_markers.Free(); }

  // A position on a play of `loops` passes (0: forever) through the region from loop
  // start to loop end (both inclusive) brought into the media, and the loops left there.
  // Past every pass but the last it lies beyond the loop end on the last pass.
  static uint32_t FoldPosition(uint32_t position, uint32_t loopStart, uint32_t loopEnd, uint16_t loops,
                               uint16_t& loopsLeft);

  const SndMarkerList& Markers() const { return m_markers; }
  uint16_t LoopsLeft() const { return m_loopsLeft; }
  uint32_t LoopStart() const { return m_loopStart; }
  uint32_t LoopEnd() const { return m_loopEnd; }
  const SndAudioFormat& Format() const { return m_format; }

protected:
  // The frame the playing sound's seek asks for, folded into the loop (the loops left
  // are set from it) and snapped to the nearest marker when asked.
  uint32_t GetSourceOffset();

  // The markers and loop points of the header become the source's.
  void TakeHeader(SndMediaHeader& header);
  void FreeMarkers() { m_markers.Free(); }
  // A stretch of a buffer's frames that lie one after the other in the media.
  struct MarkerSpan {
    uint32_t position; // of the stretch's first frame in the media
    uint32_t frames;
  };
  // Attaches to the buffer the markers its valid frames cover from `position` on.
  void GetBufferMarkers(SndAudioBuffer& buffer, uint32_t position);
  // The same for a buffer made of stretches, one after the other in the buffer: a loop
  // shorter than a buffer is passed through several times, and only the frames each
  // pass plays bring their markers.
  void GetBufferMarkers(SndAudioBuffer& buffer, const MarkerSpan* spans, uint32_t count);
  // The playing sound's marker callbacks for the markers in [from, to).
  void NotifyMarkersInRange(uint32_t from, uint32_t to);
  // The markers of a span skipped, then the position reached.
  void UpdatePosition(uint32_t position, uint32_t frames, uint32_t total);
  // The position the buffer's first frame has in the media, for the position repository.
  void SetBufferPosition(SndAudioBuffer& buffer, uint32_t position, uint32_t total) const;
  // Publishes the format to the playing sound.
  void PublishFormat(uint32_t rate, uint32_t channelMask, uint32_t bitsPerSample, uint32_t blockAlign);

  bool WantsMarkers() const;
  bool WantsPosition() const;

  SndMarkerList m_markers;
  uint16_t m_loopsLeft;
  uint32_t m_loopStart = 0; // frames, both inclusive; 0 and 0 without a loop region
  uint32_t m_loopEnd = 0;
  SndAudioFormat m_format;
};
