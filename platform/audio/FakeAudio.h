#pragma once

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioRing.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace plat {

namespace detail {
struct FakeAudioState;
} // namespace detail

// The calls of the audio output, as the fake records them.
enum class FakeAudioCall {
  CreateDevice,
  Initialize,
  SetCooperativeLevel,
  CreateSoundBuffer,
  GetCaps,
  GetSpeakerConfig,
  SetFormat,
  Play,
  Stop,
  Lock,
  Unlock,
  SetVolume,
  GetCurrentPosition,
  ReleaseBuffer,
  ReleaseDevice,
};

// A piece of a secondary buffer that an Unlock wrote.
using FakeAudioWrite = AudioRing::Commit;

// A buffer the fake created.
struct FakeAudioBufferRecord {
  std::uint32_t flags = 0;
  std::uint32_t bytes = 0;
  std::optional<WaveFormat> format;
};

// An audio output for tests: the test scripts the speaker configuration, the cursors
// and the failures, and reads back every call, every buffer created and every byte
// written. Install it with SetAudioBackend. The devices and buffers check their calls as
// the real ones do (Initialize first, valid descriptions, one lock at a time) and keep
// the fake's records alive, so they may outlive it.
//
// Nothing moves by itself: the cursors are where the test puts them, whether or not the
// buffer plays. Every member is safe to call while another thread uses the devices.
class FakeAudio final : public AudioBackend {
public:
  FakeAudio();
  ~FakeAudio() override;
  FakeAudio(const FakeAudio&) = delete;
  FakeAudio& operator=(const FakeAudio&) = delete;

  AudioResult CreateDevice(std::unique_ptr<AudioDevice>& device) override;

  // Every later call of that kind (still recorded) fails with `result`.
  void FailCall(FakeAudioCall call, AudioResult result);
  // Of the later calls of that kind, the first `pass` succeed as usual, the `fail` after
  // them fail with `result`, and the rest succeed again: a device that takes its first
  // buffer and refuses the next, say.
  void FailCalls(FakeAudioCall call, AudioResult result, std::size_t pass, std::size_t fail);
  void ClearFailures();
  // Formats with this many channels are refused with BadFormat, by SetFormat and by
  // the creation of secondary buffers (0: none refused).
  void RefuseChannels(std::uint16_t channels);
  void SetSpeakerConfig(std::uint32_t config);
  // What GetCurrentPosition answers on every secondary buffer.
  void SetCursors(std::uint32_t play, std::uint32_t write);
  // Moves both cursors on by `bytes`, wrapping at the size of the newest live
  // secondary buffer.
  void AdvanceCursors(std::uint32_t bytes);

  std::vector<FakeAudioCall> Calls() const;
  std::size_t CountCalls(FakeAudioCall call) const;
  std::vector<FakeAudioBufferRecord> CreatedBuffers() const;
  std::optional<WaveFormat> PrimaryFormat() const;
  std::vector<FakeAudioWrite> Writes() const;
  // The bytes of the newest live secondary buffer; empty when there is none.
  std::vector<std::uint8_t> Ring() const;
  bool SecondaryPlaying() const;
  bool PrimaryPlaying() const;
  std::uint32_t LastPlayFlags() const;
  std::int32_t SecondaryVolume() const;
  std::uint32_t CooperativeLevel() const;
  std::uintptr_t Window() const;
  int LiveDevices() const;
  int LiveBuffers() const;
  // Forgets calls, writes and created buffers; keeps the script.
  void ClearRecords();

private:
  std::shared_ptr<detail::FakeAudioState> state_;
};

} // namespace plat
