#pragma once
// The sample tree's two sound banks, as the game's sound manager loads them from its
// working folder: "Init.bnk" with the master bus and the music, effects and voice buses
// (each following its volume game parameter; the music bus plays the newest music only),
// and "SoundBank.bnk" with an event for every ID the game posts, each playing a short
// synthesized sound on its bus. Media of all three codecs are in the bank; one music
// sound streams from a file beside it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/vorbis/VorbisRepacker.h"

namespace quill::tools {

// Relative to the game's working folder ("Bin").
inline constexpr char kSampleInitBankPath[] = "Source/Audio/Banks/Windows/Init.bnk";
inline constexpr char kSampleMainBankPath[] = "Source/Audio/Banks/Windows/SoundBank.bnk";

inline constexpr uint32_t kSampleMasterBus = 0x0B0500A0;
inline constexpr uint32_t kSampleMusicBus = 0x0B0500A1;
inline constexpr uint32_t kSampleEffectsBus = 0x0B0500A2;
inline constexpr uint32_t kSampleVoiceBus = 0x0B0500A3;

inline constexpr uint32_t kSampleMusicVolume = 0x55E7C8D3;
inline constexpr uint32_t kSampleEffectsVolume = 0xC7B0617C;
inline constexpr uint32_t kSampleVoiceVolume = 0xDE3D66BA;

enum class SampleSoundKind : uint8_t { Effect, Voice, Music };

struct SampleEvent {
  uint32_t eventID;
  SampleSoundKind kind;
};

// Every event of the main bank: the event table's, the cue codes', the tutorial's and
// the prompt's.
const std::vector<SampleEvent>& SampleBankEvents();

// The bus a kind of sound plays on.
uint32_t SampleBusOf(SampleSoundKind kind);

// The bank IDs the engine gives the two paths.
uint32_t SampleInitBankID();
uint32_t SampleMainBankID();

// The streamed music's file ID and its file name in the working folder.
uint32_t SampleStreamedMusicFileID();
std::string SampleStreamedMusicFileName();
// The music event whose sound streams from that file.
uint32_t SampleStreamedMusicEventID();

std::vector<uint8_t> SampleInitBank();
// False with a message when the Vorbis encoder fails.
bool SampleMainBank(std::vector<uint8_t>& bank, std::string& error);
// One of the bank's Vorbis melodies (variant 0 or 1) as the bank holds it, with the
// stream it was repacked from. False with a message when the encoder fails.
bool SampleMusicVorbis(uint32_t variant, ::tools::VorbisRepacked& out, std::string& error);
// The streamed music medium (16-bit PCM, looping).
std::vector<uint8_t> SampleStreamedMusic();

// Writes both banks and the streamed file under `binFolder`.
bool WriteSampleBanks(const std::filesystem::path& binFolder, std::string& error);

} // namespace quill::tools
