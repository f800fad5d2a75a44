/*
 * Answers a source's questions from plain public fields and turns its notifications into stored
 * values, counts and lists. A test fills the input fields, directly or through the setup helpers,
 * before the source reads them, and checks the second group afterwards. Seeking crosses between
 * the two, since finishing a seek rewrites the fields that asked for it. The other overrides do
 * nothing, report success or return null, and no field is locked.
 */
#pragma once
// A playing sound as its voice's source sees it: the test sets what the source reads and
// reads back what the source told it.

#include <cstdint>
#include <vector>

#include "sound/pipeline/CSndPlaybackInstance.h"

namespace quill::test {

class FakeSourceInstance : public CSndPlaybackInstance {
public:
  FakeSourceInstance() = default;
  // A copy of what the test set and read, not of the instance underneath.
  FakeSourceInstance(const FakeSourceInstance& other) : CSndPlaybackInstance() { *this = other; }
  // Names its fields by hand and leaves the base part as it is, so a field added to this class
  // must be added here too, or a copy silently lacks it.
  FakeSourceInstance& operator=(const FakeSourceInstance& other) {
    source = other.source;
    playingID = other.playingID;
    soundID = other.soundID;
    callbackFlags = other.callbackFlags;
    loopCount = other.loopCount;
    pitch = other.pitch;
    priority = other.priority;
    motion = other.motion;
    waitsForBuffering = other.waitsForBuffering;
    virtualBehavior = other.virtualBehavior;
    resumeBehavior = other.resumeBehavior;
    seekFlags = other.seekFlags;
    seekPosition = other.seekPosition;
    seekFraction = other.seekFraction;
    format = other.format;
    formatsPublished = other.formatsPublished;
    feedbackInvalidations = other.feedbackInvalidations;
    estimatedDuration = other.estimatedDuration;
    destroyedReasons = other.destroyedReasons;
    voiceStateClears = other.voiceStateClears;
    pauses = other.pauses;
    resumes = other.resumes;
    return *this;
  }

  SndSourceInfo source;
  SndPlayingID playingID = 77;
  SndUniqueID soundID = 1234;
  uint32_t callbackFlags = 0;
  uint16_t loopCount = 1;
  float pitch = 0.0f;
  float priority = 50.0f;
  bool motion = false;
  bool waitsForBuffering = false;
  uint32_t virtualBehavior = kSndVirtualKeepPlaying;
  uint32_t resumeBehavior = kSndResumeFromStart;
  uint8_t seekFlags = 0;
  uint32_t seekPosition = 0;
  float seekFraction = 0.0f;

  // What the source told.
  SndAudioFormat format;
  int formatsPublished = 0;
  int feedbackInvalidations = 0;
  // Starts negative, so that a test can tell a duration never told from one of 0 ms.
  float estimatedDuration = -1.0f;
  std::vector<uint32_t> destroyedReasons;
  int voiceStateClears = 0;
  int pauses = 0;
  int resumes = 0;

  // Media in memory, as a source set up from memory gives it.
  void UseMedia(const std::vector<uint8_t>& bytes) {
    // Only the address is kept: `bytes` must outlive the source's use of it and must not be
    // resized meanwhile.
    source.media = bytes.data();
    source.size = static_cast<uint32_t>(bytes.size());
    source.flags = kSndSourceLocationMedia << kSndSourceLocationShift;
  }
  // A streamed file found by ID.
  void UseFile(uint32_t fileID) {
    // Clears what an earlier UseMedia left, so that the source does not find a memory block beside
    // the file.
    source.media = nullptr;
    source.size = 0;
    source.fileID = fileID;
    source.flags = kSndSourceLocationFile << kSndSourceLocationShift;
  }
  // Puts the codec in the upper 16 bits and 1 in the lower ones: codec 4 gives 4 << 16 | 1, which
  // is 0x00040001.
  void SetCodec(uint32_t codecID) { source.codecWord = codecID << 16 | 1; }
  // A seek to `samples` of the output rate.
  void SeekTo(uint32_t samples, bool snap = false) {
    // Replaces all the flags, so a snap asked for by an earlier seek does not linger.
    // `seekFraction` keeps its value.
    seekFlags = static_cast<uint8_t>(kSndSeekPending | (snap ? kSndSeekSnapToMarker : 0));
    seekPosition = samples;
  }

  SNDRESULT SetPositioningRTPC(uint32_t, const float*, uint32_t) override { return SND_Success; }
  CSndRegisteredObj* GetGameObj() const override { return nullptr; }
  void ApplyParamDelta(uint32_t, bool, float) override {}
  void SetParam(uint32_t, float) override {}
  void SetEffectBypass(uint32_t, uint32_t) override {}
  void UpdateFx(uint32_t) override {}
  void InvalidateParams() override {}
  const CSndSource* GetSource() const override { return nullptr; }
  SNDRESULT SetMuteMapEntry(float, const void*) override { return SND_Success; }
  void PlayToEnd(CSndParameterNodeBase*) override {}
  const SndSourceInfo& GetSourceInfo() const override { return source; }
  SndPlayingID GetPlayingID() const override { return playingID; }
  SndUniqueID GetSoundID() const override { return soundID; }
  uint32_t GetCallbackFlags() const override { return callbackFlags; }
  uint16_t GetLoopCount() const override { return loopCount; }
  float GetEffectivePitch() const override { return pitch; }
  float GetPriority() const override { return priority; }
  bool IsMotion() const override { return motion; }
  bool WaitsForFullBuffering() const override { return waitsForBuffering; }
  uint32_t GetVirtualBehavior(uint32_t& resume) const override {
    resume = resumeBehavior;
    return virtualBehavior;
  }
  uint8_t GetSeekFlags() const override { return seekFlags; }
  uint32_t GetSeekPosition() const override { return seekPosition; }
  float GetSeekFraction() const override { return seekFraction; }
  // Clears the bits of kSndSeekFlags and reuses the position field for the frames to drop: after
  // SeekTo(1000), SetSeekDone(24) leaves 24 there, so the requested position has to be read before
  // this call.
  void SetSeekDone(uint32_t framesToDrop) override {
    seekFlags = static_cast<uint8_t>(seekFlags & ~kSndSeekFlags);
    seekPosition = framesToDrop;
  }
  void SetMediaFormat(const SndAudioFormat& published) override {
    format = published;
    ++formatsPublished;
  }
  void InvalidateFeedbackParams() override { ++feedbackInvalidations; }
  void SetEstimatedDuration(float ms) override { estimatedDuration = ms; }
  // Shares its field with SetEstimatedDuration: the later call wins, and the value does not tell
  // which one it was.
  void NotifyVoiceStarted(float ms) override { estimatedDuration = ms; }
  void NotifyDestroyed(uint32_t reason) override { destroyedReasons.push_back(reason); }
  void ClearVoiceState() override { ++voiceStateClears; }
  void NotifyVoicePaused() override { ++pauses; }
  void NotifyVoiceResumed() override { ++resumes; }
};

} // namespace quill::test
