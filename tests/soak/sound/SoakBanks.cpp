/*
 * Generates a set of random sound banks, with media, streamed wave files, buses, effects, sounds,
 * containers, music and events, and writes them into a folder. MakeSoakBanks() encodes the Vorbis
 * media once, then runs one BankMaker per bank, all on one generator, so a bank's content depends
 * on the draws made before it. A BankMaker lays out its media first, so that sources can name
 * offsets inside the bank, then gathers hierarchy items in m_items, with events last. Its steps
 * hand IDs on through member lists such as m_free, m_top and m_nodes, which fixes their order.
 * Item IDs follow from the bank's index alone, so one bank can name a node of another not built
 * yet.
 */
#include "SoakBanks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

#include "platform/system/ByteWriter.h"
#include "sound/core/SndSourceStreamType.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/SndNodeParams.h"
#include "sound/plugins/SndPluginInterfaces.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "tools/formats/OutputFile.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SampleBanks.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndContainerItems.h"
#include "tools/sound/SndEffectParamBlocks.h"
#include "tools/sound/SndFxItems.h"
#include "tools/sound/SndMusicItems.h"
#include "tools/sound/SndNodeBaseWriter.h"
#include "tools/sound/SndObjectItems.h"
#include "tools/sound/SndSoundItems.h"
#include "tools/vorbis/VorbisContainerWriter.h"
#include "tools/vorbis/VorbisRepacker.h"
#include "tools/vorbis/VorbisTestEncoder.h"

namespace quill::soak {
namespace {

namespace qt = quill::tools;

// Bank IDs count up from here, below the 0x5C000000 where the items' IDs begin, so the two kinds
// do not meet.
constexpr uint32_t kFirstBank = 0x5B000000;
// Both users draw an index with Below(4), so a rate added here is not picked until those bounds
// change too.
constexpr uint32_t kRates[] = {24000, 32000, 44100, 48000};
// The stream manager's default transfer size.
constexpr uint32_t kStreamGranularity = 0x4000;

// Where each kind of item of bank k takes its IDs from.
struct BankIDs {
  // The ranges must not run into each other: there is room for 32 buses (0x20 to 0x3F), 768 sounds
  // (0x100 to 0x3FF) and 512 actions (0xC00 to 0xDFF). A kind that outgrows its range would share
  // IDs with the next one. Files start at 0x2000, well inside the 0x10000 between two banks.
  uint32_t base;
  uint32_t Bus(uint32_t i) const { return base + 0x20 + i; }
  uint32_t Fx(uint32_t i) const { return base + 0x40 + i; }
  uint32_t Sound(uint32_t i) const { return base + 0x100 + i; }
  uint32_t Container(uint32_t i) const { return base + 0x400 + i; }
  uint32_t Music(uint32_t i) const { return base + 0x800 + i; }
  uint32_t Action(uint32_t i) const { return base + 0xC00 + i; }
  uint32_t Event(uint32_t i) const { return base + 0xE00 + i; }
  uint32_t Media(uint32_t i) const { return base + 0x1000 + i; }
  uint32_t File(uint32_t i) const { return base + 0x2000 + i; }
};

// Bank 2 has the base 0x5C020000, so its Sound(3) is 0x5C020103. Nothing of the bank itself is
// needed, which is what AnyTarget() relies on.
BankIDs IDsOf(uint32_t bank) {
  return {0x5C000000 + bank * 0x10000};
}

enum class Codec : uint8_t { Pcm, Adpcm, Vorbis };

// Pcm leaves the switch and takes the return at the end, so a codec added to the enum without a
// case here would be given the PCM key.
uint32_t KeyOf(Codec codec) {
  switch (codec) {
  case Codec::Adpcm:
    return qt::PluginKey(2, 0, kSndPluginTypeCodec);
  case Codec::Vorbis:
    return qt::PluginKey(SND::kVorbisCodecId, 0, kSndPluginTypeCodec);
  case Codec::Pcm:
    break;
  }
  return qt::PluginKey(1, 0, kSndPluginTypeCodec);
}

// A tone of its own per medium, with a fade at each end, so loops and joins are heard.
::tools::SampleMedia Tone(SoakRandom& random, uint16_t channels, uint32_t rate, uint32_t frames) {
  ::tools::SampleMedia media;
  media.channels = channels;
  media.rate = rate;
  media.samples.resize(static_cast<size_t>(frames) * channels);
  // The pitch lies between 110 and 909 Hz and the peak between 2000 and 13999, so the rounded
  // samples fit 16 bits without clipping.
  const double hz = 110.0 + random.Below(800);
  const double level = 2000.0 + random.Below(12000);
  for (uint32_t i = 0; i < frames; ++i) {
    // A ramp over 64 frames at either end: frame 0 is silent, frame 32 is at half level, and the
    // last frame is at 1/64. For a tone shorter than 128 frames the two ramps meet before full
    // level is reached.
    const double edge = std::min({1.0, i / 64.0, (frames - i) / 64.0});
    const double phase = 2.0 * std::numbers::pi * hz * i / rate;
    for (uint16_t c = 0; c < channels; ++c) {
      // The second channel sounds at 1.5 times the pitch of the first, so swapped or mixed
      // channels can be told apart.
      media.samples[static_cast<size_t>(i) * channels + c] =
          static_cast<int16_t>(std::lround(level * edge * std::sin(phase * (1.0 + 0.5 * c))));
    }
  }
  if (frames > 256 && random.Chance(30)) {
    // The start falls in the first half and the end in the last quarter, so the end lies after the
    // start: 1000 frames give a start of 0 to 499 and an end of 750 to 999. The length test above
    // keeps both bounds well above zero.
    media.cues.loop = ::tools::MediaLoop{random.Below(frames / 2), frames - 1 - random.Below(frames / 4)};
  }
  if (random.Chance(30)) {
    media.cues.markers.push_back({1, random.Below(frames), random.Chance(50) ? "soak" : ""});
  }
  return media;
}

// The media as outside tools often write them: a "JUNK" chunk before the samples pads the
// header to `boundary`, so that a stream's first transfer of that size holds the header
// alone and its first samples come with the second.
std::vector<uint8_t> PadHeaderTo(const std::vector<uint8_t>& media, uint32_t boundary) {
  // Reads a little-endian 32-bit word byte by byte, so neither the alignment of the bytes nor the
  // machine's byte order matters. The caller must have checked that four bytes are there.
  const auto word = [&](size_t at) {
    return static_cast<uint32_t>(media[at]) | static_cast<uint32_t>(media[at + 1]) << 8 |
           static_cast<uint32_t>(media[at + 2]) << 16 | static_cast<uint32_t>(media[at + 3]) << 24;
  };
  // Chunks begin after the 12 bytes of the RIFF header. Each step passes the 8 bytes of a chunk's
  // header, its body and the pad byte that follows a body of odd length; without that byte the
  // walk would lose its place after the first odd chunk.
  size_t at = 12;
  while (at + 8 <= media.size() && std::memcmp(&media[at], "data", 4) != 0) {
    at += 8 + word(at + 4) + (word(at + 4) & 1);
  }
  // The samples start 8 bytes after the data chunk's header; the pad chunk takes 8 of its own.
  if (at + 8 > media.size() || at + 16 > boundary) {
    // Media without a data chunk, or whose header leaves no room for the pad chunk below the
    // boundary, goes back unchanged.
    return media;
  }
  // With the data chunk at 36 and a boundary of 16384, the padding is 16332 bytes. The data chunk
  // then moves to 36 + 8 + 16332 = 16376, and its samples start at 16384 exactly.
  const uint32_t padding = static_cast<uint32_t>(boundary - at - 16);
  std::vector<uint8_t> out(media.begin(), media.begin() + static_cast<std::ptrdiff_t>(at));
  plat::ByteWriter junk;
  junk.U32(0x4B4E554A).U32(padding); // "JUNK"
  const std::vector<uint8_t> header = junk.Take();
  out.insert(out.end(), header.begin(), header.end());
  out.resize(out.size() + padding, 0);
  out.insert(out.end(), media.begin() + static_cast<std::ptrdiff_t>(at), media.end());
  // The RIFF size counts everything after its own 8 bytes, so it must grow with the inserted chunk
  // or a reader would take the file to end early.
  const uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
  for (uint32_t i = 0; i < 4; ++i) {
    out[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
  }
  return out;
}

// The codec travels with the bytes because a source has to name the matching plugin key.
struct Medium {
  Codec codec;
  std::vector<uint8_t> bytes;
};

// Of ten picks, 0 and 1 take one of the shared Vorbis media, 2 and 3 make ADPCM and the other six
// PCM. Without any Vorbis media, picks 0 and 1 fall through to ADPCM.
Medium MakeMedium(SoakRandom& random, const std::vector<std::vector<uint8_t>>& vorbis) {
  const uint32_t pick = random.Below(10);
  if (pick < 2 && !vorbis.empty()) {
    return {Codec::Vorbis, vorbis[random.Below(static_cast<uint32_t>(vorbis.size()))]};
  }
  const uint16_t channels = random.Chance(50) ? 2 : 1;
  const uint32_t rate = kRates[random.Below(4)];
  // Short items often: a chain's next source must be ready within their length.
  const float seconds = random.Chance(30) ? random.Uniform(0.01f, 0.1f) : random.Uniform(0.1f, 1.2f);
  // The added frame keeps the count above zero, which the marker draw in Tone() needs for a valid
  // position.
  const uint32_t frames = static_cast<uint32_t>(rate * seconds) + 1;
  const ::tools::SampleMedia tone = Tone(random, channels, rate, frames);
  if (pick < 4) {
    return {Codec::Adpcm, ::tools::WriteAdpcmMedia(tone)};
  }
  return {Codec::Pcm, ::tools::WritePcmMedia(tone)};
}

// Makes one mono medium at 24000 Hz and one stereo medium at 48000 Hz, which all banks of the set
// then share, so encoding is paid for once. The channel count is added to the seed to give the two
// different signals. The first step to fail ends it, with the reason in error.
bool VorbisMedia(uint64_t seed, std::vector<std::vector<uint8_t>>& out, std::string& error) {
  for (const int32_t channels : {1, 2}) {
    const uint32_t rate = channels == 1 ? 24000 : 48000;
    const std::vector<float> signal =
        ::tools::MakeVorbisTestSignal(rate / 2, channels, rate, static_cast<uint32_t>(seed) + channels);
    std::vector<uint8_t> ogg;
    ::tools::VorbisRepacked repacked;
    if (!::tools::EncodeOggVorbis(signal, channels, rate, 0.1f, ogg, error) ||
        !::tools::RepackOggVorbis(ogg, repacked, error) ||
        !::tools::SetVorbisLoop(repacked, std::nullopt, error)) {
      return false;
    }
    out.push_back(::tools::WriteVorbisMedia(repacked.media));
  }
  return true;
}

// The block written must match the plugin it is stored with. EQ is the default case, so an effect
// added to the list in MakeBuses() needs its own case here, or it would be given EQ parameters.
std::vector<uint8_t> EffectParams(uint32_t pluginID, SoakRandom& random) {
  switch (pluginID) {
  case SND::kDelayPluginId: {
    qt::DelayBlock block;
    block.delayTime = random.Uniform(0.01f, 0.4f);
    block.feedbackPct = random.Uniform(0.0f, 80.0f);
    block.feedbackEnabled = random.Chance(50) ? 1 : 0;
    return block.Write();
  }
  case SND::kPeakLimiterPluginId: {
    qt::LimiterBlock block;
    block.thresholdDb = random.Uniform(-30.0f, 0.0f);
    return block.Write();
  }
  default: {
    qt::EQBlock block;
    for (qt::EQBandBlock& band : block.bands) {
      band.on = random.Chance(60) ? 1 : 0;
      band.gainDb = random.Uniform(-12.0f, 12.0f);
      band.frequency = random.Uniform(80.0f, 8000.0f);
    }
    return block.Write();
  }
  }
}

class BankMaker {
public:
  // The generator and the Vorbis media are held by reference and must outlive the maker; the parts
  // and the folder are copied. A maker builds one bank, since its lists are not cleared between
  // calls.
  BankMaker(uint32_t index, uint32_t count, const SoakBankParts& parts, SoakRandom& random,
            const std::vector<std::vector<uint8_t>>& vorbis, const std::filesystem::path& folder)
      : m_index(index), m_count(count), m_parts(parts), m_ids(IDsOf(index)), m_random(random),
        m_vorbis(vorbis), m_folder(folder) {}

  // Streamed files are written first and the bank itself last, so a false return can leave wave
  // files in the folder without their bank. streamedFiles is raised, not set, so that it totals
  // over the whole set.
  bool Make(SoakBank& out, uint32_t& streamedFiles, std::string& error) {
    out.bankID = kFirstBank + m_index;
    MakeMedia();
    if (!MakeFiles(streamedFiles, error)) {
      return false;
    }
    qt::SndBankWriter writer;
    qt::SndBankHeaderDesc header;
    header.bankID = out.bankID;
    writer.Header(header);
    const qt::SndMediaLayout layout = qt::LayOutMedia(m_media, 16);
    writer.MediaIndex(layout);
    // Sources give offsets from the start of the bank, while the layout's count from the start of
    // the data chunk's body. With a body at 1000, an entry at 32 is placed at 1032. The hierarchy
    // is written after the data, so these offsets still hold then.
    const size_t dataBody = writer.ChunkOffset(writer.MediaData(layout)) + kSndChunkHeaderSize;
    for (const qt::SndMediaLayout::Entry& entry : layout.index) {
      m_placed.push_back({entry.mediaID, static_cast<uint32_t>(dataBody + entry.offset), entry.size});
    }
    m_bankID = out.bankID;

    // The order matters: nodes pick from the buses and effects made first, containers take their
    // children from the sounds, and events need the finished lists of what can be played or
    // targeted.
    MakeBuses();
    MakeSounds();
    MakeContainers();
    MakeMusic();
    MakeEvents();
    writer.Hierarchy(m_items);
    out.bytes = writer.Bytes();
    out.events = m_events;
    out.nodes = m_nodes;
    const std::filesystem::path file = m_folder / (std::to_string(out.bankID) + ".bnk");
    return ::tools::WriteOutputFile(file, out.bytes, error);
  }

private:
  struct Placed {
    uint32_t mediaID, offset, size;
  };

  void MakeMedia() {
    const uint32_t count = 4 + m_random.Below(6);
    for (uint32_t i = 0; i < count; ++i) {
      Medium medium = MakeMedium(m_random, m_vorbis);
      m_codecs.push_back(medium.codec);
      m_media.push_back({m_ids.Media(i), std::move(medium.bytes), m_random.Chance(20) ? 4u : 0u});
    }
  }

  // Makes one to three files, even when the streams part is left out; Source() then does not refer
  // to them. At least one must exist, since Source() picks from the list without a check.
  bool MakeFiles(uint32_t& streamedFiles, std::string& error) {
    const uint32_t count = 1 + m_random.Below(3);
    for (uint32_t i = 0; i < count; ++i) {
      const uint16_t channels = m_random.Chance(50) ? 2 : 1;
      const uint32_t rate = kRates[m_random.Below(4)];
      const uint32_t frames = static_cast<uint32_t>(rate * m_random.Uniform(0.1f, 2.0f));
      const ::tools::SampleMedia tone = Tone(m_random, channels, rate, frames);
      const bool adpcm = m_random.Chance(25);
      std::vector<uint8_t> bytes = adpcm ? ::tools::WriteAdpcmMedia(tone) : ::tools::WritePcmMedia(tone);
      if (m_random.Chance(50)) {
        bytes = PadHeaderTo(bytes, kStreamGranularity);
      }
      // A streamed file is found by its ID, as "<ID>.wav" in the base folder.
      if (!::tools::WriteOutputFile(m_folder / (std::to_string(m_ids.File(i)) + ".wav"), bytes, error)) {
        return false;
      }
      m_files.push_back({m_ids.File(i), adpcm});
      ++streamedFiles;
    }
    return true;
  }

  // A source: a medium of this bank's data, or a streamed file.
  qt::SndSourceDesc Source() {
    qt::SndSourceDesc source;
    if (m_parts.streams && m_random.Chance(30)) {
      const auto& [fileID, adpcm] = m_files[m_random.Below(static_cast<uint32_t>(m_files.size()))];
      source.pluginKey = KeyOf(adpcm ? Codec::Adpcm : Codec::Pcm);
      source.streamType = kSndStreamTypeFile;
      source.sourceID = fileID;
      source.fileID = fileID;
      return source;
    }
    // One index serves both lists: m_placed follows the layout's order and m_codecs the order the
    // media were made in, so the layout has to keep that order. Otherwise a source would name the
    // wrong codec for its bytes.
    const uint32_t i = m_random.Below(static_cast<uint32_t>(m_placed.size()));
    source.pluginKey = KeyOf(m_codecs[i]);
    source.sourceID = m_placed[i].mediaID;
    source.fileID = m_bankID;
    source.offset = m_placed[i].offset;
    source.size = m_placed[i].size;
    return source;
  }

  // A bus of the sample's Init bank or one of this bank's own.
  uint32_t AnyBus() {
    static constexpr uint32_t kSampleBuses[] = {qt::kSampleMusicBus, qt::kSampleEffectsBus,
                                                qt::kSampleVoiceBus};
    if (!m_buses.empty() && m_random.Chance(50)) {
      return m_buses[m_random.Below(static_cast<uint32_t>(m_buses.size()))];
    }
    return kSampleBuses[m_random.Below(3)];
  }

  // Without effects in the bank this returns before drawing anything. Otherwise about three nodes
  // in ten get one or two slots, numbered from 0, and both slots may name the same effect.
  std::vector<qt::SndNodeEffectDesc> Effects() {
    std::vector<qt::SndNodeEffectDesc> effects;
    if (m_fx.empty() || !m_random.Chance(30)) {
      return effects;
    }
    const uint32_t count = 1 + m_random.Below(2);
    for (uint32_t slot = 0; slot < count; ++slot) {
      effects.push_back(
          {static_cast<uint8_t>(slot), m_fx[m_random.Below(static_cast<uint32_t>(m_fx.size()))], 1, 0});
    }
    return effects;
  }

  qt::SndNodeBaseDesc Node(uint32_t parentID) {
    qt::SndNodeBaseDesc node;
    node.parentID = parentID;
    // A node without a parent names the bus it plays into; one with a parent leaves it at 0.
    node.outputBusID = parentID == 0 ? AnyBus() : 0;
    node.effects = Effects();
    node.volume = {m_random.Uniform(-12.0f, 0.0f), m_random.Chance(30) ? -3.0f : 0.0f, 0.0f};
    if (m_random.Chance(30)) {
      node.pitch = {m_random.Uniform(-1200.0f, 1200.0f), 0.0f, m_random.Chance(30) ? 300.0f : 0.0f};
    }
    if (m_random.Chance(20)) {
      node.lpf = {m_random.Uniform(0.0f, 60.0f), 0.0f, 0.0f};
    }
    if (m_random.Chance(20)) {
      node.maxInstances = static_cast<uint16_t>(1 + m_random.Below(3));
      node.virtualBehavior = static_cast<uint8_t>(m_random.Below(3));
      node.limitOverridesParent = 1;
    }
    if (m_random.Chance(25)) {
      node.curves.push_back(
          qt::LinearCurve(kSoakRtpc, m_random.Chance(50) ? SndParam_Volume : SndParam_Pitch, 1, -12.0f));
    }
    return node;
  }

  void MakeBuses() {
    static constexpr uint32_t kEffects[] = {SND::kDelayPluginId, SND::kPeakLimiterPluginId,
                                            SND::kParametricEQPluginId};
    // Effects come before the buses because a bus calls Effects() too, which picks from m_fx.
    const uint32_t fxCount = m_parts.effects ? m_random.Below(3) : 0;
    for (uint32_t i = 0; i < fxCount; ++i) {
      const uint32_t plugin = kEffects[m_random.Below(3)];
      qt::SndFxDesc fx;
      fx.pluginID = SndMakePluginKey(SndPluginTypeEffect, 0, plugin);
      fx.params = EffectParams(plugin, m_random);
      m_items.push_back(qt::FxShareSetItem(m_ids.Fx(i), fx));
      m_fx.push_back(m_ids.Fx(i));
    }
    const uint32_t busCount = m_random.Below(3);
    for (uint32_t i = 0; i < busCount; ++i) {
      qt::SndBusDesc bus;
      // The first bus hangs under the sample's master bus; a later one may hang under the first,
      // already written. The test of i keeps bus 0 from becoming its own parent.
      bus.parentBusID = i > 0 && m_random.Chance(50) ? m_ids.Bus(0) : qt::kSampleMasterBus;
      bus.volume = m_random.Uniform(-6.0f, 0.0f);
      bus.effects = Effects();
      if (m_random.Chance(30)) {
        bus.maxInstances = static_cast<uint16_t>(1 + m_random.Below(4));
        bus.killNewest = static_cast<uint8_t>(m_random.Below(2));
      }
      if (m_random.Chance(30)) {
        bus.duckRules.push_back({qt::kSampleMusicBus, -6.0f, m_random.Below(300), m_random.Below(300), 4});
        bus.recoveryMs = m_random.Below(500);
      }
      if (m_random.Chance(20)) {
        bus.submix = 1;
      }
      m_items.push_back(qt::BusItem(m_ids.Bus(i), bus));
      m_buses.push_back(m_ids.Bus(i));
    }
  }

  void MakeSounds() {
    // Between 8 and 15 sounds. The lower bound is part of a contract: AnyTarget() names one of the
    // first eight sounds of another bank without looking at it.
    const uint32_t count = 8 + m_random.Below(8);
    for (uint32_t i = 0; i < count; ++i) {
      m_free.push_back(m_ids.Sound(i));
    }
    // Which container each takes: decided before the sounds are written, since a child
    // names its parent; containers come after their children.
    m_soundCount = count;
  }

  // Takes up to `count` children not yet given a parent.
  std::vector<uint32_t> TakeChildren(uint32_t count) {
    std::vector<uint32_t> children;
    // Each ID taken leaves m_free, so no sound lands in the child lists of two containers. The
    // result is shorter than asked for when the sounds run out.
    while (children.size() < count && !m_free.empty()) {
      const uint32_t at = m_random.Below(static_cast<uint32_t>(m_free.size()));
      children.push_back(m_free[at]);
      m_free.erase(m_free.begin() + at);
    }
    return children;
  }

  void WriteSound(uint32_t id, uint32_t parentID) {
    qt::SndSoundDesc sound;
    sound.source = Source();
    sound.node = Node(parentID);
    const uint32_t loops = m_random.Below(10);
    // Of ten draws, one gives a loop count of 0, one gives 2 or 3, and the other eight give 1.
    sound.loopCount = static_cast<int16_t>(loops == 0 ? 0 : loops == 1 ? 2 + m_random.Below(2) : 1);
    m_items.push_back(qt::SoundItem(id, sound));
    m_nodes.push_back(id);
  }

  void MakeContainers() {
    // What each container holds, then the sounds (children first), then the containers.
    struct Planned {
      uint32_t id;
      uint32_t kind; // 0 continuous, 1 step, 2 switch, 3 layer
      std::vector<uint32_t> children;
    };
    std::vector<Planned> planned;
    // Indexed by the sound's number, which is its ID less that of Sound(0); 0 stands for no
    // parent, since no item has that ID.
    std::vector<uint32_t> parentOf(m_soundCount, 0);
    const uint32_t containers = m_parts.containers ? 2 + m_random.Below(4) : 0;
    // Stops early once fewer than two sounds are free, so each planned container has at least two
    // children. With 8 sounds and four children each, two containers use them all and a third is
    // not made.
    for (uint32_t i = 0; i < containers && m_free.size() >= 2; ++i) {
      const uint32_t kind = m_random.Weighted({5, 2, 2, 2});
      Planned plan{m_ids.Container(i), kind, TakeChildren(2 + m_random.Below(3))};
      for (const uint32_t child : plan.children) {
        parentOf[child - m_ids.Sound(0)] = plan.id;
      }
      planned.push_back(std::move(plan));
    }
    for (uint32_t i = 0; i < m_soundCount; ++i) {
      WriteSound(m_ids.Sound(i), parentOf[i]);
      if (parentOf[i] == 0) {
        m_top.push_back(m_ids.Sound(i));
      } else if (m_random.Chance(20)) {
        m_top.push_back(m_ids.Sound(i)); // a child played on its own too
      }
    }
    // An outer chain over a container and what is left, written after its children.
    std::optional<Planned> outer;
    if (!planned.empty() && m_random.Chance(40)) {
      outer = Planned{m_ids.Container(containers), 0, {planned.back().id}};
      for (const uint32_t child : TakeChildren(1 + m_random.Below(2))) {
        outer->children.push_back(child);
      }
    }
    // When there is an outer chain, the last planned container names it as parent and is left out
    // of m_top, so it gets no play event of its own. Each other container has parent 0 and can be
    // played directly.
    for (const Planned& plan : planned) {
      const bool inner = outer && plan.id == planned.back().id;
      WriteContainer(plan.id, plan.kind, plan.children, inner ? outer->id : 0);
      if (!inner) {
        m_top.push_back(plan.id);
      }
    }
    if (outer) {
      WriteContainer(outer->id, outer->kind, outer->children, 0);
      m_top.push_back(outer->id);
    }
  }

  // Writes one container of the planned kind; kinds 0 and 1 share a type and differ in the
  // continuous flag. The children must not be empty, because the switch container picks one of
  // them by index without a check.
  void WriteContainer(uint32_t id, uint32_t kind, const std::vector<uint32_t>& children, uint32_t parentID) {
    m_nodes.push_back(id);
    if (kind <= 1) {
      qt::SndRandomSequenceDesc desc;
      desc.node = Node(parentID);
      desc.continuous = kind == 0;
      desc.playMode = static_cast<uint8_t>(m_random.Below(2));
      desc.randomMode = static_cast<uint8_t>(m_random.Below(2));
      const uint32_t loops = m_random.Below(8);
      // Of eight draws, one gives 0, two give 2 and five give 1.
      desc.loopCount = static_cast<uint16_t>(loops == 0 ? 0 : loops < 3 ? 2 : 1);
      // Sample-accurate chains most often: their joins are the deepest path.
      desc.transitionMode = static_cast<uint8_t>(m_random.Chance(50) ? 4 : m_random.Below(4));
      desc.transitionTime = m_random.Uniform(0.0f, 300.0f);
      desc.avoidRepeat = static_cast<uint16_t>(m_random.Below(2));
      desc.resetEachPlay = m_random.Chance(50);
      desc.children = children;
      for (const uint32_t child : children) {
        desc.playlist.push_back({child, static_cast<uint8_t>(10 + m_random.Below(90))});
      }
      m_items.push_back(qt::RandomSequenceItem(id, desc));
      return;
    }
    if (kind == 2) {
      qt::SndSwitchContainerDesc desc;
      desc.node = Node(parentID);
      const bool state = m_random.Chance(40);
      desc.groupType = state ? 1 : 0;
      desc.groupID = state ? kSoakStateGroup : kSoakSwitchGroup;
      // The group and its values have to come from the same pair, or the default and the packages
      // would name values the group does not have.
      const uint32_t* const values = state ? kSoakStates : kSoakSwitches;
      desc.defaultSwitch = values[m_random.Below(3)];
      desc.continuousValidation = m_random.Chance(50);
      desc.children = children;
      for (uint32_t s = 0; s < 3; ++s) {
        // About one value in five gets no package, and that can be the default one, so switching
        // to a value with nothing to play is covered too.
        if (m_random.Chance(80)) {
          desc.packages.push_back(
              {values[s], {children[m_random.Below(static_cast<uint32_t>(children.size()))]}});
        }
      }
      for (const uint32_t child : children) {
        qt::SndSwitchChildParamsDesc params;
        params.childID = child;
        params.firstTimeOnly = m_random.Chance(20);
        params.continueAcrossSwitch = m_random.Chance(50);
        params.mode = m_random.Below(2);
        params.fadeOutMs = m_random.Below(200);
        params.fadeInMs = m_random.Below(200);
        desc.childParams.push_back(params);
      }
      m_items.push_back(qt::SwitchContainerItem(id, desc));
      return;
    }
    qt::SndLayerContainerDesc desc;
    desc.node = Node(parentID);
    desc.children = children;
    const uint32_t layers = 1 + m_random.Below(2);
    for (uint32_t l = 0; l < layers; ++l) {
      qt::SndLayerDesc layer;
      // Multiplying by four leaves room for four layers per container. The product wraps in 32
      // bits (0x5C000400 gives 0x70001000), but containers of one set still get different layer
      // IDs, since their IDs differ in the low bits that are kept.
      layer.layerID = id * 4 + l;
      if (m_random.Chance(50)) {
        layer.crossFadeRTPC = kSoakRtpc;
        for (const uint32_t child : children) {
          if (m_random.Chance(60)) {
            // The curve covers 0 to 100, the same range MakeEvents() draws for this parameter, so
            // its events can reach each part of it. A child not picked here has no curve in this
            // layer.
            layer.associations.push_back({child, {{0.0f, 0.0f, 4}, {50.0f, -6.0f, 4}, {100.0f, -96.3f, 4}}});
          }
        }
      }
      desc.layers.push_back(layer);
    }
    m_items.push_back(qt::LayerContainerItem(id, desc));
  }

  // Three segments over tracks of this bank's media; a playlist of the first two and a
  // switch on the state group between the playlist and the third.
  void MakeMusic() {
    if (!m_parts.music || !m_random.Chance(60)) {
      return;
    }
    // Within the bank's music IDs, segments take 0 to 2, the playlist 10, the switch 11 and the
    // tracks 20 to 22. The parents' IDs are fixed before the loop because the segments, written
    // first, have to name them.
    const uint32_t playlistID = m_ids.Music(10);
    const uint32_t switchID = m_ids.Music(11);
    for (uint32_t s = 0; s < 3; ++s) {
      const uint32_t trackID = m_ids.Music(20 + s);
      const uint32_t segmentID = m_ids.Music(s);
      qt::SndMusicTrackDesc track;
      track.node.parentID = segmentID;
      const uint32_t clips = 1 + m_random.Below(2);
      double end = 0.0;
      for (uint32_t c = 0; c < clips; ++c) {
        const qt::SndSourceDesc source = Source();
        const double duration = 200.0 + m_random.Below(1200);
        const double at = c * 300.0;
        // A clip names its source; two clips may share one.
        if (std::none_of(track.sources.begin(), track.sources.end(),
                         [&](const qt::SndSourceDesc& s) { return s.sourceID == source.sourceID; })) {
          track.sources.push_back(source);
        }
        track.clips.push_back({0, source.sourceID, at, 0.0, 0.0, duration});
        // The segment lasts until the latest clip ends, which need not be the last clip: one from
        // 0 to 1300 and one from 300 to 500 give 1300.
        end = std::max(end, at + duration);
      }
      track.trackType = m_random.Below(3);
      track.loopCount = 1;
      m_items.push_back(qt::MusicTrackItem(trackID, track));
      qt::SndMusicSegmentDesc segment;
      segment.music.node.parentID = s < 2 ? playlistID : switchID;
      segment.music.children = {trackID};
      segment.music.meterOverride = 1;
      segment.durationMs = end;
      // The second marker falls in the last half of the segment and so stays within its duration.
      segment.markers = {{1, 0.0}, {2, end * m_random.Uniform(0.5f, 1.0f)}};
      m_items.push_back(qt::MusicSegmentItem(segmentID, segment));
      m_nodes.push_back(segmentID);
    }
    qt::SndMusicRandomSequenceDesc playlist;
    playlist.music.node.parentID = switchID;
    playlist.music.children = {m_ids.Music(0), m_ids.Music(1)};
    playlist.music.meterOverride = 1;
    qt::SndMusicRuleDesc rule;
    rule.exitSyncType = m_random.Below(8);
    rule.sourceFade.timeMs = static_cast<int32_t>(m_random.Below(300));
    rule.destinationFade.timeMs = static_cast<int32_t>(m_random.Below(300));
    playlist.rules = {rule};
    qt::SndMusicPlaylistItemDesc root;
    root.playlistItemID = 1;
    root.numChildren = 2;
    root.groupType = m_random.Below(2);
    root.loopCount = static_cast<uint16_t>(m_random.Chance(30) ? 0 : 1 + m_random.Below(2));
    qt::SndMusicPlaylistItemDesc first;
    first.segmentID = m_ids.Music(0);
    first.playlistItemID = 2;
    qt::SndMusicPlaylistItemDesc second;
    second.segmentID = m_ids.Music(1);
    second.playlistItemID = 3;
    // The playlist is a tree laid out flat: the root says it has two children, and they follow it
    // directly. Adding an entry means raising numChildren as well.
    playlist.playlist = {root, first, second};
    m_items.push_back(qt::MusicRandomSequenceItem(playlistID, playlist));

    qt::SndMusicSwitchDesc music;
    // The switch is the one music node without a parent, so it alone names a bus.
    music.music.node.outputBusID = AnyBus();
    music.music.children = {playlistID, m_ids.Music(2)};
    music.music.meterOverride = 1;
    music.rules = {rule};
    music.groupType = 1;
    music.groupID = kSoakStateGroup;
    music.defaultSwitch = kSoakStates[0];
    music.continuePlaying = static_cast<uint8_t>(m_random.Below(2));
    // The third state has no pair, so setting it asks for a state the switch has no entry for.
    music.pairs = {{kSoakStates[0], playlistID}, {kSoakStates[1], m_ids.Music(2)}};
    m_items.push_back(qt::MusicSwitchItem(switchID, music));
    m_nodes.push_back(playlistID);
    // The playlist gets a play event of its own besides being reached through the switch. The
    // switch is not put in m_nodes, so AnyTarget() does not return it.
    m_top.push_back(switchID);
    m_top.push_back(playlistID);
  }

  // A node of this bank, or now and then of the next one.
  uint32_t AnyTarget() {
    if (m_random.Chance(10)) {
      // The bank after the last is bank 0, and a set of one names itself. The eight sounds drawn
      // from exist in each bank, as MakeSounds() makes at least that many, even if the other bank
      // is not built yet.
      return IDsOf((m_index + 1) % m_count).Sound(m_random.Below(8));
    }
    return m_nodes[m_random.Below(static_cast<uint32_t>(m_nodes.size()))];
  }

  qt::SndActionFadeDesc Fade() {
    qt::SndActionFadeDesc fade;
    fade.timeMs = m_random.Chance(50) ? m_random.Below(400) : 0;
    fade.curve = static_cast<uint8_t>(m_random.Below(9));
    return fade;
  }

  // Adds the action's item at once and returns its ID, so the action stands in m_items before the
  // event that lists it. Without params the record is written with none.
  uint32_t Action(uint32_t type, uint32_t target, std::optional<std::vector<uint8_t>> params) {
    qt::SndActionDesc action;
    action.targetID = target;
    if (m_random.Chance(15)) {
      action.delayMs = m_random.Below(500);
    }
    action.params = std::move(params);
    const uint32_t id = m_ids.Action(m_actions++);
    m_items.push_back(qt::ActionRecordItem(id, type, action));
    return id;
  }

  void MakeEvents() {
    uint32_t events = 0;
    const auto event = [&](std::vector<uint32_t> actions) {
      const uint32_t id = m_ids.Event(events++);
      m_items.push_back(qt::EventItem(id, actions));
      m_events.push_back(id);
    };
    // Each entry of m_top gets an event that plays it; about one event in seven also plays a
    // second node, which may belong to the next bank.
    for (const uint32_t top : m_top) {
      std::vector<uint32_t> actions = {Action(kSndActionPlay, top, qt::PlayActionParams(Fade(), m_bankID))};
      if (m_random.Chance(15)) {
        actions.push_back(Action(kSndActionPlay, AnyTarget(), qt::PlayActionParams(Fade(), m_bankID)));
      }
      event(actions);
    }
    const uint32_t extra = 4 + m_random.Below(6);
    for (uint32_t i = 0; i < extra; ++i) {
      const bool onObject = m_random.Chance(60);
      // The scope is merged into the action type: 0x2000 becomes 0x2011 on a game object and
      // 0x2010 otherwise.
      const uint32_t scope = onObject ? 0x11 : 0x10;
      switch (m_random.Below(9)) {
      case 0:
        event({Action(0x1000 | scope, AnyTarget(), qt::ActiveActionParams(Fade()))});
        break;
      case 1:
        event({Action(0x2000 | scope, AnyTarget(),
                      qt::ActiveActionParams(Fade(), qt::PauseSpecific(m_random.Chance(50))))});
        break;
      case 2:
        event({Action(0x3000 | scope, AnyTarget(),
                      qt::ActiveActionParams(Fade(), qt::ResumeSpecific(m_random.Chance(50))))});
        break;
      case 3: {
        const bool percent = m_random.Chance(50);
        // A relative seek takes a fraction from 0 to 1, not a value up to 100; an absolute one
        // goes up to 2000.
        const float value = percent ? m_random.Uniform(0.0f, 1.0f) : m_random.Uniform(0.0f, 2000.0f);
        event({Action(0xB0000 | scope, AnyTarget(),
                      qt::SeekActionParams(percent, value, 0.0f, 0.0f, m_random.Chance(50)))});
        break;
      }
      case 4:
        event({Action(0x90000 | scope, AnyTarget(), std::nullopt)});
        break;
      case 5:
        // Group actions have target 0, as the group and its new value are both in the parameters.
        event({Action(0x12000, 0, qt::GroupActionParams(kSoakStateGroup, kSoakStates[m_random.Below(3)]))});
        break;
      case 6:
        event(
            {Action(0x60011, 0, qt::GroupActionParams(kSoakSwitchGroup, kSoakSwitches[m_random.Below(3)]))});
        break;
      case 7:
        // The scope constants are not used here: the lowest bit alone tells the object form from
        // the global one.
        event({Action(kSndActionStopAll | (onObject ? 1u : 0u), 0, qt::ActiveActionParams(Fade()))});
        break;
      default:
        event(
            {Action(0x61001, AnyTarget(), qt::RTPCActionParams(kSoakRtpc, m_random.Uniform(0.0f, 100.0f)))});
        break;
      }
    }
  }

  uint32_t m_index;
  uint32_t m_count;
  SoakBankParts m_parts;
  BankIDs m_ids;
  SoakRandom& m_random;
  const std::vector<std::vector<uint8_t>>& m_vorbis;
  std::filesystem::path m_folder;
  uint32_t m_bankID = 0;

  std::vector<qt::SndMediaDesc> m_media;
  std::vector<Codec> m_codecs;
  std::vector<Placed> m_placed;
  std::vector<std::pair<uint32_t, bool>> m_files; // {file ID, ADPCM}
  std::vector<uint32_t> m_fx;
  std::vector<uint32_t> m_buses;
  // Kept apart because m_free shrinks as containers take children, while all sounds still have to
  // be written.
  uint32_t m_soundCount = 0;
  std::vector<uint32_t> m_free;
  // What gets a play event of its own.
  std::vector<uint32_t> m_top;
  // What actions may target; it is also handed out with the bank. It cannot be empty once the
  // sounds are written.
  std::vector<uint32_t> m_nodes;
  std::vector<uint32_t> m_events;
  uint32_t m_actions = 0;
  // Items in the order they go into the bank's hierarchy.
  std::vector<qt::SndBankItemDesc> m_items;
};

} // namespace

bool MakeSoakBanks(uint64_t seed, uint32_t count, const SoakBankParts& parts,
                   const std::filesystem::path& folder, SoakBankSet& out, std::string& error) {
  // Mixing in a constant starts the generator at another state than one built from the bare run
  // seed, so the banks do not repeat that sequence of draws.
  SoakRandom random(seed ^ 0xB4A7C0DEull);
  std::vector<std::vector<uint8_t>> vorbis;
  if (!VorbisMedia(seed, vorbis, error)) {
    error = "Vorbis media: " + error;
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SoakBank bank;
    // Banks are made in order on one generator, so an extra draw in one changes those after it. A
    // failure stops the set, and the banks already added stay in out.
    if (!BankMaker(i, count, parts, random, vorbis, folder).Make(bank, out.streamedFiles, error)) {
      return false;
    }
    out.banks.push_back(std::move(bank));
  }
  return true;
}

} // namespace quill::soak
