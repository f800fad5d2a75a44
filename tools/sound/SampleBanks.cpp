/*
 * Builds two sound banks and one streamed music file out of synthesised tones and melodies, so
 * that each event ID in the tables below has something to play. The init bank holds the bus tree
 * and its volume curves; the main bank holds the media and, per event, a sound, a play action and
 * the event itself. SampleBankEvents fixes the order and kind of the events, and the main bank
 * turns an event's place in that list into its object IDs. Sounds name their output bus by ID, so
 * the main bank relies on the buses the init bank defines.
 */
#include "tools/sound/SampleBanks.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <optional>
#include <string_view>

#include "platform/system/ByteWriter.h"
#include "sound/core/SndBankNameStem.h"
#include "sound/core/SndIDFromString.h"
#include "sound/core/SndSourceStreamType.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/SndNodeParams.h"
#include "tools/formats/OutputFile.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndNodeBaseWriter.h"
#include "tools/sound/SndObjectItems.h"
#include "tools/vorbis/VorbisRepacker.h"
#include "tools/vorbis/VorbisTestEncoder.h"

namespace quill::tools {
namespace {

// The events the game posts: its event table (index 64 holds none; 65, 66, 69 and 70
// are the screens' music), its cue codes (66, 69 and 70 are the music cues), its
// tutorial codes and its prompt.
constexpr uint32_t kTableEvents[] = {
    0x5AFAA375, 0xFFD45893, 0x7BE3D8FF, 0xD7D9F8BD, 0xFA0B7531, 0xD8CDEE52, 0x5DC00105, 0x5FB4BD0D,
    0x6893983A, 0x83008961, 0x2380684D, 0x2494CE0A, 0x497E1D95, 0x81A94AA3, 0x25BC771E, 0x929A9D06,
    0x53DC58DE, 0x9AEBDEF3, 0x73AD542E, 0x522B22D2, 0x6B84E9B5, 0xC71E5027, 0x114D7ACB, 0x341C2214,
    0x9CFC051E, 0xE0DF0564, 0x4B9955A9, 0x1CFFBF9C, 0xBF51B8EC, 0xF2FAB2DE, 0xBD18765F, 0xC98E8DD1,
    0x6137B09B, 0x677528EC, 0xE5A368CD, 0x0E3568C8, 0x55EC9248, 0x3AF62C42, 0x674238CB, 0xC7C35985,
    0xE1BF4E07, 0x778A9B32, 0x52C4CB41, 0x2C4D217A, 0xB913AEBC, 0x3B3CC345, 0x0239061E, 0x650F60E6,
    0x1F7D87A7, 0x05ADD4C9, 0x9F402565, 0x8895A7EE, 0xD6197282, 0x1042DB67, 0xCB815A45, 0xE5CFB0F7,
    0x3E572447, 0x54EACE1D, 0x30CDDC89, 0xCC4373EF, 0x8859BF91, 0xC3084BA9, 0x048A00EB, 0x42E39A24,
    0x15F7A768, 0x3CF16871, 0xD5E3CD00, 0xAAA38A48, 0x1C7B7E96, 0xED271C6F, 0x6D62386C, 0x059F5B80,
    0x351A7184, 0x0A267473, 0xED1828F5, 0xFE784C99, 0x019B2693, 0xBD7AE500, 0x96BAF336, 0xA960EF00,
    0x0A274E49, 0x0854B40A, 0x99F3A015, 0x7A8EA57A};
// The table's music: the tutorial's, the menus', the win screen's and the lost wave's.
constexpr uint32_t kTableMusic[] = {0x15F7A768, 0x3CF16871, 0x1C7B7E96, 0xED271C6F};
// The first entry is special: SampleMainBank streams it from a file and SampleStreamedMusicEventID
// hands it out, so reordering these changes which cue streams.
constexpr uint32_t kMusicCues[] = {0x9D45BB9B, 0x82620EB8, 0x2560418D};
constexpr uint32_t kEffectCues[] = {0x45BC0026, 0xC3AC2E92, 0xBA21A546, 0xD8E12FAE, 0xEF9BB4AA, 0x8AF44D47,
                                    0x2518C6EF, 0x891E1529, 0xF5CEAB32, 0xE46A66BF, 0x1B221E8B};
constexpr uint32_t kTutorialEvents[] = {0x0CF2D9D7, 0x5B7BEEE5, 0xFBA920FF, 0x73E9503B, 0x2C4E0D04,
                                        0x0BF5E51B, 0x7BE1F527, 0xD96AA6B5, 0x546B70D6};
constexpr uint32_t kPromptEvent = 0x1AF954E9;
// The screens between waves: their music coming in, and one of them leaving.
constexpr uint32_t kScreenEvents[] = {0xE6517101, 0xDB54B788};

// Object IDs of the bank's own, apart from the game's event IDs.
constexpr uint32_t kSoundBase = 0x0B050100;
// An event's sound and action share its index in the list, so the 110 events take 0x0B050100 to
// 0x0B05016D and 0x0B050300 to 0x0B05036D. The gap of 0x200 leaves room for 512 events before
// sound IDs run into action IDs.
constexpr uint32_t kActionBase = 0x0B050300;
constexpr uint32_t kEffectMediaBase = 0x0B050500; // PCM
constexpr uint32_t kVoiceMediaBase = 0x0B050600;  // ADPCM
constexpr uint32_t kMusicMediaBase = 0x0B050700;  // Vorbis
constexpr uint32_t kStreamedMusicFile = 0x0B050800;
// There are far fewer media than events, so events of one kind take them in turn. The bases above
// lie 0x100 apart, which caps each count at 256.
constexpr uint32_t kEffectMediaCount = 8;
constexpr uint32_t kVoiceMediaCount = 3;
constexpr uint32_t kMusicMediaCount = 2;

constexpr uint32_t kRate = 24000;
constexpr uint32_t kEffectFrames = kRate / 8; // 125 ms
constexpr uint32_t kVoiceFrames = kRate / 4;
// Two seconds, 48000 frames. Melody splits this into four notes, so it has to stay a multiple of
// four: a remainder would push the note index past the end of its table.
constexpr uint32_t kMusicFrames = kRate * 2;

constexpr uint32_t PcmCodec() {
  // The codec key on a source has to agree with the writer that made its medium: PCM for effects
  // and the streamed file, ADPCM for voices, Vorbis for music held in the bank.
  return PluginKey(1, 0, kSndPluginTypeCodec);
}
constexpr uint32_t AdpcmCodec() {
  return PluginKey(2, 0, kSndPluginTypeCodec);
}
constexpr uint32_t VorbisCodec() {
  return PluginKey(4, 0, kSndPluginTypeCodec);
}

// A decaying tone; `chirp` bends it upwards over its length.
std::vector<int16_t> Tone(uint32_t frames, double hz, double chirp, double decay) {
  std::vector<int16_t> samples(frames);
  double phase = 0.0;
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The first 48 frames (2 ms) ramp up from zero so the tone does not start with a click; the
    // exponential then lets it die away.
    const double envelope = std::exp(-decay * t) * std::min(1.0, static_cast<double>(i) / 48.0);
    // The phase is summed frame by frame because the pitch moves: computing it from the current
    // pitch times t would bend the tone by more than the chirp asks. With a chirp of 2, a 125 ms
    // tone ends about 25% above its starting pitch; a negative chirp lowers it.
    phase += 2.0 * std::numbers::pi * hz * (1.0 + chirp * t) / kRate;
    // The envelope never exceeds 1, so the peak of 12000 stays well inside the 16-bit range.
    samples[i] = static_cast<int16_t>(std::lround(12000.0 * envelope * std::sin(phase)));
  }
  return samples;
}

// A loop of a few notes, ending where it starts so that it loops without a click.
std::vector<float> Melody(uint32_t variant) {
  static constexpr double kNotes[2][4] = {{220.0, 277.18, 329.63, 277.18}, {196.0, 246.94, 293.66, 392.0}};
  std::vector<float> signal(kMusicFrames);
  const uint32_t noteFrames = kMusicFrames / 4;
  for (uint32_t i = 0; i < kMusicFrames; ++i) {
    const uint32_t note = i / noteFrames;
    const double t = static_cast<double>(i % noteFrames) / kRate;
    const double local = static_cast<double>(i % noteFrames);
    // Each note fades in and out over 240 frames (10 ms). Time restarts at zero with every note,
    // so without the fades the wave would jump at each note change and at the loop point.
    const double envelope = std::min({1.0, local / 240.0, (static_cast<double>(noteFrames) - local) / 240.0});
    const double hz = kNotes[variant % 2][note];
    // The fundamental and its octave at 0.3 reach at most 0.3 x 1.3 = 0.39, which leaves headroom
    // for the later conversion to 16 bits.
    signal[i] = static_cast<float>(
        0.3 * envelope *
        (std::sin(2.0 * std::numbers::pi * hz * t) + 0.3 * std::sin(4.0 * std::numbers::pi * hz * t)));
  }
  return signal;
}

::tools::SampleMedia MonoMedia(std::vector<int16_t> samples) {
  ::tools::SampleMedia media;
  media.channels = 1;
  media.rate = kRate;
  media.samples = std::move(samples);
  return media;
}

// The sound item: the ID, the source, the node record, then the loop count and its
// modifier range.
SndBankItemDesc SoundItem(uint32_t id, const SndSourceDesc& source, uint32_t busID, bool loops) {
  // The order of the writes is the record's layout, so none of them can be moved on its own.
  plat::ByteWriter writer;
  writer.U32(id);
  WriteSourceRecord(writer, source);
  SndNodeBaseDesc node;
  node.outputBusID = busID;
  WriteNodeBaseRecord(writer, node, false);
  // A loop count of 0 marks a looping sound and 1 a single play; the two zeros leave the count
  // without variation.
  writer.U16(loops ? 0 : 1).U16(0).U16(0);
  SndBankItemDesc item;
  item.type = SndBankItemType::Sound;
  item.body = writer.Take();
  return item;
}

// From silence at 0 to 0 dB at 100, -6 dB at the game's start value of 50.
SndNodeCurveDesc VolumeCurve(uint32_t rtpcID) {
  SndNodeCurveDesc curve;
  curve.rtpcID = rtpcID;
  curve.paramID = SndParam_Volume;
  curve.curveID = rtpcID & 0xFFFF;
  curve.points = {{0.0f, -96.3f, 4}, {50.0f, -6.0f, 4}, {100.0f, 0.0f, 4}};
  return curve;
}

bool VorbisMediaOf(uint32_t variant, std::vector<uint8_t>& out, std::string& error) {
  ::tools::VorbisRepacked repacked;
  if (!SampleMusicVorbis(variant, repacked, error)) {
    return false;
  }
  out = ::tools::WriteVorbisMedia(repacked.media);
  return true;
}

} // namespace

bool SampleMusicVorbis(uint32_t variant, ::tools::VorbisRepacked& out, std::string& error) {
  std::vector<uint8_t> ogg;
  // The steps run in order and the chain stops at the first that fails, leaving that step's
  // message in `error`.
  return ::tools::EncodeOggVorbis(Melody(variant), 1, kRate, 0.2f, ogg, error) &&
         ::tools::RepackOggVorbis(ogg, out, error) && ::tools::SetVorbisLoop(out, std::nullopt, error);
}

// Built once on first use and then shared by reference. The position in this list matters: it
// decides an event's sound and action IDs and which medium it gets, so inserting an entry shifts
// everything after it.
const std::vector<SampleEvent>& SampleBankEvents() {
  static const std::vector<SampleEvent> events = [] {
    std::vector<SampleEvent> list;
    for (const uint32_t id : kTableEvents) {
      const bool music =
          std::find(std::begin(kTableMusic), std::end(kTableMusic), id) != std::end(kTableMusic);
      list.push_back({id, music ? SampleSoundKind::Music : SampleSoundKind::Effect});
    }
    for (const uint32_t id : kMusicCues) {
      list.push_back({id, SampleSoundKind::Music});
    }
    for (const uint32_t id : kEffectCues) {
      list.push_back({id, SampleSoundKind::Effect});
    }
    for (const uint32_t id : kTutorialEvents) {
      list.push_back({id, SampleSoundKind::Voice});
    }
    list.push_back({kPromptEvent, SampleSoundKind::Voice});
    for (const uint32_t id : kScreenEvents) {
      list.push_back({id, SampleSoundKind::Effect});
    }
    return list;
  }();
  return events;
}

uint32_t SampleBusOf(SampleSoundKind kind) {
  switch (kind) {
  case SampleSoundKind::Music:
    return kSampleMusicBus;
  case SampleSoundKind::Voice:
    return kSampleVoiceBus;
  case SampleSoundKind::Effect:
    break;
  }
  // Effects arrive here by the break, and so would a value outside the enum.
  return kSampleEffectsBus;
}

// A bank loaded by name takes the ID of the name without its extension.
uint32_t SampleInitBankID() {
  const std::string_view name = kSampleInitBankPath;
  return SND::SoundEngine::GetIDFromString(SndBankNameStem(name));
}

uint32_t SampleMainBankID() {
  const std::string_view name = kSampleMainBankPath;
  return SND::SoundEngine::GetIDFromString(SndBankNameStem(name));
}

uint32_t SampleStreamedMusicFileID() {
  return kStreamedMusicFile;
}

uint32_t SampleStreamedMusicEventID() {
  return kMusicCues[0];
}

// The ID is written in decimal: 0x0B050800 gives "184879104.wav". The main bank's source carries
// the same ID as its file, so the two have to change together.
std::string SampleStreamedMusicFileName() {
  // A streamed PCM file is found by its ID, as "<ID>.wav" in the working folder.
  return std::to_string(kStreamedMusicFile) + ".wav";
}

std::vector<uint8_t> SampleInitBank() {
  SndBankWriter writer;
  SndBankHeaderDesc header;
  header.bankID = SampleInitBankID();
  writer.Header(header);
  // Until the game sets the volumes, each bus plays at the game's start value.
  SndGlobalSettingsDesc settings;
  settings.paramDefaults = {
      {kSampleMusicVolume, 50.0f}, {kSampleEffectsVolume, 50.0f}, {kSampleVoiceVolume, 50.0f}};
  writer.GlobalSettings(settings);
  std::vector<SndBankItemDesc> items;
  // The master bus comes first, as the three others name it as their parent.
  items.push_back(BusItem(kSampleMasterBus, {}));
  const std::pair<uint32_t, uint32_t> buses[] = {
      {kSampleMusicBus, kSampleMusicVolume},
      {kSampleEffectsBus, kSampleEffectsVolume},
      {kSampleVoiceBus, kSampleVoiceVolume},
  };
  for (const auto& [busID, rtpcID] : buses) {
    SndBusDesc bus;
    bus.parentBusID = kSampleMasterBus;
    // Each bus listens to a volume parameter of its own, so music, effects and voices can be set
    // apart from one another.
    bus.curves = {VolumeCurve(rtpcID)};
    if (busID == kSampleMusicBus) {
      // One music at a time: each screen posts its own music over the one before, and a
      // looping music that nothing replaced would play on under every later one.
      bus.maxInstances = 1;
      bus.limitHere = 1;
    }
    items.push_back(BusItem(busID, bus));
  }
  writer.Hierarchy(items);
  return writer.Bytes();
}

std::vector<uint8_t> SampleStreamedMusic() {
  ::tools::SampleMedia media;
  media.channels = 1;
  media.rate = kRate;
  const std::vector<float> melody = Melody(1);
  media.samples.reserve(melody.size());
  for (const float value : melody) {
    // Melody stays within 0.39 of full scale, so the scaled value peaks near 12780 and cannot
    // overflow.
    media.samples.push_back(static_cast<int16_t>(std::lround(value * 32767.0f)));
  }
  // The loop covers the whole file; its end is the last frame played, 47999, and not one past it.
  media.cues.loop = ::tools::MediaLoop{0, kMusicFrames - 1};
  return ::tools::WritePcmMedia(media);
}

// Media are made before any bank data, and `bank` is assigned only at the very end, so a failed
// Vorbis encoding leaves the caller's bytes as they were.
bool SampleMainBank(std::vector<uint8_t>& bank, std::string& error) {
  std::vector<SndMediaDesc> media;
  for (uint32_t i = 0; i < kEffectMediaCount; ++i) {
    media.push_back({kEffectMediaBase + i,
                     ::tools::WritePcmMedia(MonoMedia(Tone(kEffectFrames, 330.0 + 110.0 * i, i % 3, 24.0))),
                     0});
  }
  for (uint32_t i = 0; i < kVoiceMediaCount; ++i) {
    media.push_back({kVoiceMediaBase + i,
                     ::tools::WriteAdpcmMedia(MonoMedia(Tone(kVoiceFrames, 180.0 + 40.0 * i, -0.8, 8.0))),
                     0});
  }
  for (uint32_t i = 0; i < kMusicMediaCount; ++i) {
    std::vector<uint8_t> bytes;
    if (!VorbisMediaOf(i, bytes, error)) {
      return false;
    }
    media.push_back({kMusicMediaBase + i, std::move(bytes), 0});
  }
  const uint32_t bankID = SampleMainBankID();
  SndBankWriter writer;
  SndBankHeaderDesc header;
  header.bankID = bankID;
  writer.Header(header);
  const SndMediaLayout layout = LayOutMedia(media, 16);
  writer.MediaIndex(layout);
  // A source in a bank names the bank as its file and its medium's place in that file.
  const size_t dataBody = writer.ChunkOffset(writer.MediaData(layout)) + kSndChunkHeaderSize;
  // Fills in a source from the layout's entry for a medium. An ID that is not in the index would
  // leave the source unchanged; the callers' modulo keeps every ID within those added above.
  const auto placed = [&layout, bankID, dataBody](uint32_t mediaID, SndSourceDesc& source) {
    for (const SndMediaLayout::Entry& entry : layout.index) {
      if (entry.mediaID == mediaID) {
        source.sourceID = mediaID;
        source.fileID = bankID;
        source.offset = static_cast<uint32_t>(dataBody + entry.offset);
        source.size = entry.size;
      }
    }
  };

  std::vector<SndBankItemDesc> items;
  uint32_t effects = 0;
  uint32_t voices = 0;
  uint32_t music = 0;
  const std::vector<SampleEvent>& events = SampleBankEvents();
  for (uint32_t i = 0; i < events.size(); ++i) {
    const SampleEvent& event = events[i];
    SndSourceDesc source;
    bool loops = false;
    switch (event.kind) {
    case SampleSoundKind::Effect:
      source.pluginKey = PcmCodec();
      // The counter advances per effect and wraps at eight, so the ninth effect plays the first
      // tone again. Voices and banked music have counters of their own, and one kind does not
      // disturb another's rotation.
      placed(kEffectMediaBase + effects++ % kEffectMediaCount, source);
      break;
    case SampleSoundKind::Voice:
      source.pluginKey = AdpcmCodec();
      placed(kVoiceMediaBase + voices++ % kVoiceMediaCount, source);
      break;
    case SampleSoundKind::Music:
      loops = true;
      // The first music cue streams from its file; the other music plays from the bank.
      if (event.eventID == kMusicCues[0]) {
        source.pluginKey = PcmCodec();
        // Offset and size are not set here, since the medium is a file of its own and has no place
        // in this bank.
        source.streamType = kSndStreamTypeFile;
        source.sourceID = kStreamedMusicFile;
        source.fileID = kStreamedMusicFile;
      } else {
        source.pluginKey = VorbisCodec();
        placed(kMusicMediaBase + music++ % kMusicMediaCount, source);
      }
      break;
    }
    // Three linked items per event: the event lists the action, the action targets the sound, and
    // the sound names its bus and source. The shared index i ties them together.
    items.push_back(SoundItem(kSoundBase + i, source, SampleBusOf(event.kind), loops));
    SndActionDesc play;
    play.targetID = kSoundBase + i;
    play.params = PlayActionParams({}, bankID);
    items.push_back(ActionRecordItem(kActionBase + i, kSndActionPlay, play));
    items.push_back(EventItem(event.eventID, {kActionBase + i}));
  }

  writer.Hierarchy(items);
  bank = writer.Bytes();
  return true;
}

bool WriteSampleBanks(const std::filesystem::path& binFolder, std::string& error) {
  // The main bank is built before the disk is touched, so an encoding failure leaves no folder or
  // file behind.
  std::vector<uint8_t> mainBank;
  if (!SampleMainBank(mainBank, error)) {
    error = "sound bank: " + error;
    return false;
  }
  std::error_code ec;
  const std::filesystem::path init = binFolder / kSampleInitBankPath;
  std::filesystem::create_directories(init.parent_path(), ec);
  // The error code is tested and not the return value, because create_directories also returns
  // false when the folder already exists.
  if (ec) {
    error = "cannot create " + init.parent_path().string() + ": " + ec.message();
    return false;
  }
  // Written one after another up to the first failure; files already written stay in place.
  return ::tools::WriteOutputFile(init, SampleInitBank(), error) &&
         ::tools::WriteOutputFile(binFolder / kSampleMainBankPath, mainBank, error) &&
         ::tools::WriteOutputFile(binFolder / SampleStreamedMusicFileName(), SampleStreamedMusic(), error);
}

} // namespace quill::tools
