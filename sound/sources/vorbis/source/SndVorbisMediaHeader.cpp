/*
 * Checks a Vorbis media header before play: the record is read and checked first, because the loop
 * check then takes its frame count and packet offsets from that record.
 */
#include "sound/sources/vorbis/source/SndVorbisMediaHeader.h"

#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/sources/base/SndMediaHeader.h"

SNDRESULT ReadVorbisHeader(const SndMediaHeader& header, SND::VorbisContainerInfo& info) {
  if (!header.hasVorb || header.FormatTag() != SND::kVorbisFormatTag || !header.HasPlayableLayout()) {
    return SND_BadMediaHeader;
  }
  info = SND::VorbisContainerInfo::Read(header.vorb);
  return info.Check(header.dataSize);
}

SNDRESULT SetVorbisLoopFrames(const SND::VorbisContainerInfo& info, bool looping, uint32_t& loopStart,
                              uint32_t& loopEnd) {
  // Zero in both means the header gave no loop. The end frame is inclusive, so media of 48000
  // frames gets a loop from 0 to 47999.
  if (loopStart == 0 && loopEnd == 0) {
    loopEnd = info.totalFrames - 1;
  }
  // A loop ending past the media would never be reached by the frames the packets hold.
  if (looping && (loopEnd < loopStart || loopEnd >= info.totalFrames ||
                  info.LoopEndOffset() <= info.LoopStartOffset())) {
    return SND_BadMediaHeader;
  }
  return SND_Success;
}

bool NeedsVorbisSeekTable(const CSndPlaybackInstance& instance) {
  uint32_t resume = 0;
  return instance.GetVirtualBehavior(resume) == kSndVirtualSend && resume == kSndResumeFromElapsed;
}
