// Seeds of fuzz_bank_reader: banks from the bank writer in the target's frame — every
// chunk, every item type with and without its optional parts, source records of every
// plug-in and stream type, media with gaps and empty entries, repeated chunks — read
// with each load kind and through streams of several block sizes.
#include <array>
#include <string>
#include <vector>

#include "BankReaderFuzzInput.h"
#include "fuzz/support/SeedSet.h"
#include "sound/core/engine/CSndAction.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndBankTestItems.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndObjectItems.h"

namespace {

using namespace quill::tools;
using quill::fuzz::BankFuzzFrameByte;

// The item's body after the ID is the single mode byte, the shortest body these seeds give an
// item; 0 is the default, and EveryItemType also passes 1.
SndBankItemDesc Item(SndBankItemType type, uint32_t id, uint8_t mode = 0) {
  return MakeItem(type, id, {mode});
}

// The mode byte has to come first, where Item puts it too, since its value kSndTestWithSource
// announces the source record that follows directly after it.
SndBankItemDesc SoundWithSource(uint32_t id, const SndSourceDesc& source) {
  std::vector<uint8_t> rest = {kSndTestWithSource};
  const std::vector<uint8_t> record = SourceRecord(source);
  rest.insert(rest.end(), record.begin(), record.end());
  return MakeItem(SndBankItemType::Sound, id, rest);
}

// The header is written before the writer is handed back, so whatever the caller adds comes after
// it in the bank. Only the ID and the feedback value vary; other header fields keep their
// defaults, and EveryChunk builds its own header because it also needs extra bytes.
SndBankWriter WithHeader(uint32_t bankID, uint32_t feedback = 0) {
  SndBankWriter writer;
  SndBankHeaderDesc header;
  header.bankID = bankID;
  header.feedback = feedback;
  writer.Header(header);
  return writer;
}

// The chunks refer to each other, so a reader can follow an ID from one to the next: source 5 of
// sound 102 is media entry 5, dialogue event 105 takes state group 11 from the settings and leads
// to sound 102, and the name "Seed" belongs to the header's own bank ID, 0x1234.
std::vector<uint8_t> EveryChunk() {
  SndBankWriter writer;
  SndBankHeaderDesc header;
  header.bankID = 0x1234;
  header.feedback = 1;
  header.extra = {1, 2, 3, 4};
  writer.Header(header);
  SndGlobalSettingsDesc settings;
  settings.volumeThreshold = -24.0f;
  settings.stateGroups.push_back({11, 250, {{1, 2, 100}, {2, 1, 40}}});
  settings.switchGroups.push_back({21, 22, {{0.0f, 31, 4}, {100.0f, 32, 9}}});
  settings.paramDefaults.push_back({22, 50.0f});
  writer.GlobalSettings(settings);
  // Entry 0 has no bytes, which covers an empty entry ahead of filled ones. The index and the data
  // are both written from this one layout, so they have to be changed together.
  const SndMediaLayout media = LayOutMedia({{0, {}}, {5, {1, 2, 3, 4, 5}, 3}, {6, {6, 7, 8}}}, 16);
  writer.MediaIndex(media);
  writer.MediaData(media);
  SndSourceDesc codec;
  codec.sourceID = 5;
  codec.fileID = 0x1234;
  // Matches the five bytes of media entry 5 above; change one and the source no longer describes
  // its media.
  codec.size = 5;
  writer.Hierarchy({
      StateItem(101, -3.0f, 0.0f, 0.0f, 0.0f),
      SoundWithSource(102, codec),
      ActionItem(103, kSndActionPlay, {0}),
      Item(SndBankItemType::Event, 104),
      DialogueEventItem(105, {11}, 100, 0, {{0, InnerNode(1, 1)}, {1, 102}}),
      Item(SndBankItemType::Bus, 106),
      Item(SndBankItemType::MusicSegment, 107),
  });
  writer.BankNames({{1, {{0x1234, "Seed"}, {0x99, "Other"}}}});
  // Slots not touched here go out with the descriptor's defaults. Slot 3 gets a point but leaves
  // enabled at its default, unlike slot 0, which sets both.
  std::array<SndEnvCurveDesc, kSndNumEnvironmentCurves> curves;
  curves[0].enabled = true;
  curves[0].points = {{0.0f, 0.0f}, {100.0f, -12.0f}};
  curves[3].points = {{0.0f, -1.0f}};
  writer.EnvironmentCurves(curves);
  // A tag that none of the calls above uses, with a length of three bytes that is no multiple of
  // four. It comes last, so the known chunks are all read before it.
  writer.Chunk(SndBankTag('J', 'U', 'N', 'K'), {1, 2, 3});
  return writer.Bytes();
}

// Types run from 1 to kSndNumBankItemTypes - 1, and each item's ID is 1000 plus its type, so a
// failing ID tells its type: 1003 is the action, 1015 the dialogue event. Those two need bodies of
// their own; the others take Item's one-byte body.
std::vector<uint8_t> EveryItemType() {
  SndBankWriter writer = WithHeader(2, 1);
  std::vector<SndBankItemDesc> items;
  for (uint8_t type = 1; type < kSndNumBankItemTypes; ++type) {
    if (type == 3) {
      items.push_back(ActionItem(1000 + type, ActionTypeWord(kSndActionKindStop, 0x10), {0}));
    } else if (type == 15) {
      // InnerNode takes the index of the first child and the number of children. Node 0 has nodes
      // 1 and 2 as children, node 1 leads to node 3 (target 55) and node 2 to node 4 (target 66).
      // Adding or moving a node means renumbering these indices.
      items.push_back(DialogueEventItem(
          1015, {7, 8}, 50, 1,
          {{0, InnerNode(1, 2)}, {1, InnerNode(3, 1)}, {0, InnerNode(4, 1)}, {2, 55}, {0, 66}}));
    } else {
      // Odd types get mode 1 and even types mode 0, so both modes occur in one bank.
      items.push_back(Item(static_cast<SndBankItemType>(type), 1000 + type, type % 2));
    }
  }
  // Built as an ordinary State for its body; rawType then sets the type number 42 separately from
  // the type the builder was given.
  SndBankItemDesc unknown = Item(SndBankItemType::State, 2000);
  unknown.rawType = 42;
  items.push_back(unknown);
  writer.Hierarchy(items);
  return writer.Bytes();
}

// Five plug-in types times four stream types give twenty sounds, with IDs 1 to 20. The bare 3u in
// each list adds a value beside the named constants.
std::vector<uint8_t> EverySource() {
  SndBankWriter writer = WithHeader(3);
  std::vector<SndBankItemDesc> items;
  uint32_t id = 1;
  for (const uint32_t type :
       {kSndPluginTypeNone, kSndPluginTypeCodec, kSndPluginTypeSource, 3u, kSndPluginTypeMotionSource}) {
    for (const uint32_t stream : {kSndStreamTypeBank, kSndStreamTypeFile, kSndStreamTypePrefetch, 3u}) {
      SndSourceDesc source;
      source.pluginKey = PluginKey(0xC8, 0, type);
      source.streamType = stream;
      source.sourceID = id;
      // The inner loop has four steps, so the flags follow the stream type: bank sources get 1,
      // file 2, prefetch 3, and the last stream value 0.
      source.flags = static_cast<uint8_t>(id & 3);
      // Only these two types get a parameter block here, for IDs 9 to 12 and 17 to 20; the ID as
      // the last byte makes each block different.
      if (type == kSndPluginTypeSource || type == kSndPluginTypeMotionSource) {
        source.params = {1, 2, 3, static_cast<uint8_t>(id)};
      }
      // The ID moves on only here, after sourceID, flags and params have taken its current value,
      // so a sound and its source share one number.
      items.push_back(SoundWithSource(id++, source));
    }
  }
  writer.Hierarchy(items);
  return writer.Bytes();
}

// Two banks' worth of the same objects, so that the second reads some of them again.
std::vector<uint8_t> RepeatedChunks() {
  SndBankWriter writer = WithHeader(4);
  const SndMediaLayout media = LayOutMedia({{5, std::vector<uint8_t>(40, 1)}});
  for (int twice = 0; twice < 2; ++twice) {
    // Sound 7 has mode 0 in the first round and 1 in the second, so its second reading brings a
    // different body under the same ID; items 8 and 9 come back unchanged.
    writer.Hierarchy({Item(SndBankItemType::Sound, 7, static_cast<uint8_t>(twice)),
                      ActionItem(8, kSndActionPlay, {0}), Item(SndBankItemType::FeedbackNode, 9)});
    writer.MediaIndex(media);
    writer.MediaData(media);
    writer.GlobalSettings({});
  }
  return writer.Bytes();
}

// State 6 is whole and comes first, so reading gets under way before sound 7 declares 40 bytes,
// far more than its short body has. Sound 7 must stay last: an item after it would supply bytes
// for the declared size to cover.
std::vector<uint8_t> Damaged() {
  SndBankWriter writer = WithHeader(5);
  SndBankItemDesc item = Item(SndBankItemType::Sound, 7);
  item.declaredSize = 40;
  writer.Hierarchy({Item(SndBankItemType::State, 6), item});
  return writer.Bytes();
}

// Action records as the hierarchy's own readers take them (the frame's bit 5): every kind
// with and without its block, delays with ranges, fades, exception lists, and the
// events that list them.
std::vector<uint8_t> RealActions() {
  SndBankWriter writer = WithHeader(7);
  const SndActionFadeDesc fade{300, 10, 90, 7};
  const auto with = [](uint32_t target, std::vector<uint8_t> params) {
    return SndActionDesc{target, 5, 1, 9, std::move(params)};
  };
  // std::nullopt stands for no block at all, which is not the same as a block with nothing in it.
  const SndActionDesc plain{40, 0, 0, 0, std::nullopt};
  // Event 301 lists action 201 twice, 302 lists nothing, and 303 takes in the remaining actions,
  // 203 to 215. A new action needs its ID added to an event to be listed too.
  std::vector<SndBankItemDesc> items = {
      ActionRecordItem(201, kSndActionPlay, with(40, PlayActionParams(fade, 7, {{1, 2}}))),
      ActionRecordItem(202, 0x1040, with(40, ActiveActionParams(fade, {}, {{3, 4, 3}}))),
      ActionRecordItem(203, 0x2011, with(40, ActiveActionParams(fade, PauseSpecific(false)))),
      ActionRecordItem(204, 0x3020, with(0, ActiveActionParams(fade, ResumeSpecific(true)))),
      ActionRecordItem(205, 0xA011, with(40, ActiveActionParams(fade, ValueSpecific(1, -6.0f, -1.0f, 1.0f)))),
      ActionRecordItem(206, 0x7040, with(0, ActiveActionParams(fade, {}, {{40}}))),
      ActionRecordItem(207, 0x12000, with(0, GroupActionParams(11, 12))),
      ActionRecordItem(208, 0x60011, with(0, GroupActionParams(21, 22))),
      ActionRecordItem(209, 0x61001, with(0, RTPCActionParams(31, 0.5f))),
      ActionRecordItem(210, 0x70011, with(40, BypassActionParams(true, 5, {{6}}))),
      ActionRecordItem(211, 0xB0041, with(0, SeekActionParams(true, 0.5f, -0.1f, 0.1f, true, {{7}}))),
      ActionRecordItem(212, 0x90010, plain),
      ActionRecordItem(213, 0xA0000, plain),
      ActionRecordItem(214, 0x10010, plain),
      ActionRecordItem(215, kSndActionPlay, plain),
      EventItem(301, {201, 202, 201}),
      EventItem(302, {}),
      EventItem(303, {203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215}),
  };
  writer.Hierarchy(items);
  // A second chunk lists the play without its block again, which is read over the first
  // object now, and an event of it.
  writer.Hierarchy({ActionRecordItem(215, kSndActionPlay, with(41, PlayActionParams(fade, 8))),
                    EventItem(304, {215, 215})});
  return writer.Bytes();
}

} // namespace

// Seven banks under four load kinds make 28 seeds; each bank is built once and its bytes serve all
// four.
void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  const struct {
    const char* name;
    std::vector<uint8_t> bank;
  } banks[] = {
      {"every-chunk", EveryChunk()},      {"every-item-type", EveryItemType()},
      {"every-source", EverySource()},    {"repeated-chunks", RepeatedChunks()},
      {"item-past-its-chunk", Damaged()}, {"header-only", WithHeader(6).Bytes()},
      {"real-actions", RealActions()},
  };
  const SndBankLoadKind kinds[] = {SndBankLoadKind::Load, SndBankLoadKind::PrepareAll,
                                   SndBankLoadKind::PrepareStructure, SndBankLoadKind::PrepareMedia};
  // Runs on across the banks instead of restarting: the first bank gets values 0 to 3, the second
  // 4 to 7, the third 0 to 3 again. Adding or moving a bank therefore shifts the values of those
  // after it.
  uint32_t block = 0;
  for (const auto& bank : banks) {
    for (const SndBankLoadKind kind : kinds) {
      // The name decides the frame's real-actions bit, so renaming a bank to or from the "real-"
      // prefix changes how it is read. "repeated-chunks" does not match.
      const bool real = std::string(bank.name).starts_with("real-");
      const uint8_t frame[] = {BankFuzzFrameByte(kind, block++ % 8, real)};
      seeds.Add(std::string(bank.name) + "-kind" + std::to_string(static_cast<uint32_t>(kind)), frame,
                bank.bank);
    }
  }
}
