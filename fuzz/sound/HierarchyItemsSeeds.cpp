// Seeds of fuzz_hierarchy_items: items of every reader from the bank writer's layouts,
// each with the parts that switch its paths on: states; actions of every kind with and
// without their parameter block, delays and ranges, exception lists; events of no,
// several and repeated actions; actor-mixers with and without children and motion
// data; attenuations with and without a cone, shared curves, game-parameter curves;
// motion nodes with media and plug-in sources, a repeated source, read a second time.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/sound/HierarchyItemsFuzzInput.h"
#include "fuzz/support/SeedSet.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndObjectItems.h"

namespace {

using namespace quill::tools;
using quill::fuzz::HierarchyFuzzShape;
using quill::fuzz::kHierarchyFuzzMotion;
using quill::fuzz::kHierarchyFuzzReadAgain;

constexpr uint32_t kID = 900;

// The one-byte frame packs the item type and the flags. The reader below takes that byte as
// input[0] and everything after it as the item's body, so the frame has to stay exactly one byte
// long.
void AddItem(quill::fuzz::SeedSet& seeds, const std::string& name, const SndBankItemDesc& item,
             uint8_t flags = 0) {
  const uint8_t frame[] = {HierarchyFuzzShape(static_cast<uint8_t>(item.type), flags)};
  seeds.Add(name, frame, item.body);
}

// Without owners the description keeps its defaults, so the item names neither a bus nor a parent.
// With owners it names the bus, parent and motion bus IDs that the fuzz input header defines, and
// adds a volume with a range and one curve.
SndNodeBaseDesc Node(bool owners) {
  SndNodeBaseDesc node;
  if (owners) {
    node.outputBusID = quill::fuzz::kHierarchyFuzzBus;
    node.parentID = quill::fuzz::kHierarchyFuzzParent;
    node.volume = {-3.0f, -1.0f, 1.0f};
    node.curves = {LinearCurve(100, 0, 1, -10.0f)};
    node.feedback = {quill::fuzz::kHierarchyFuzzMotionBus, {-2.0f, 0.0f, 1.0f}, {5.0f, 0.0f, 0.0f}};
  }
  return node;
}

// Only the device, the offset and the source ID vary between calls. Passing the same sourceID
// twice is how a motion node gets a repeated source.
SndFeedbackSourceDesc Media(uint16_t device, float offset, uint32_t sourceID) {
  SndFeedbackSourceDesc entry;
  entry.companyID = 1;
  entry.deviceID = device;
  entry.volumeOffset = offset;
  entry.source = {PluginKey(1, 0, kSndPluginTypeCodec), kSndStreamTypeBank, sourceID, 77, 16, 64, 1, {}, {}};
  return entry;
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith([](std::span<const uint8_t> input) {
    // Being static, the engine is built at the first read and shared by all later ones, so
    // whatever one seed leaves in it is there for the next.
    static HierarchyFuzzEngine engine; // the seeds are read after this returns
    // Both input[0] and subspan(1) need at least one byte.
    if (input.empty()) {
      return false;
    }
    SNDRESULT result = SND_Fail;
    // The returned object decides whether the seed counts as read; result is filled in but not
    // looked at.
    CSndIndexable* const object = HierarchyFuzzRead(input[0], input.subspan(1), result);
    if (object == nullptr) {
      return false;
    }
    // Children go before the node's own reference does. An object of a class outside the parameter
    // nodes fails the cast and goes straight to Release.
    if (auto* const node = dynamic_cast<CSndParameterNodeBase*>(object)) {
      node->RemoveAllChildren();
    }
    object->Release();
    return true;
  });

  AddItem(seeds, "state", StateItem(kID, -6.0f, -3.0f, 1200.0f, 25.0f));

  const SndActionFadeDesc fade{300, 10, 90, 7};
  // 31 is listed twice, so the list holds a duplicate as well as two distinct IDs.
  const SndExceptionsDesc exceptions{{31, 32, 31}};
  // An empty block marks a kind that has no parameters of its own here: use_state, break and
  // trigger.
  struct Kind {
    const char* name;
    uint32_t type;
    std::vector<uint8_t> block;
  };
  const Kind kinds[] = {
      {"stop", 0x1040, ActiveActionParams(fade, {}, exceptions)},
      {"pause", 0x2011, ActiveActionParams(fade, PauseSpecific(false))},
      {"resume", 0x3020, ActiveActionParams(fade, ResumeSpecific(true))},
      {"play", kSndActionPlay, PlayActionParams(fade, 1234, exceptions)},
      {"mute", 0x6010, ActiveActionParams(fade)},
      {"pitch", 0x8011, ActiveActionParams(fade, ValueSpecific(1, 1200.0f, -50.0f, 50.0f))},
      {"volume", 0xB040, ActiveActionParams(fade, ValueSpecific(2, -6.0f, 0.0f, 0.0f), exceptions)},
      {"lfe", 0xC010, ActiveActionParams(fade, ValueSpecific(0, 3.0f, 0.0f, 0.0f))},
      {"lpf", 0xF021, ActiveActionParams(fade, ValueSpecific(1, 40.0f, 0.0f, 10.0f))},
      {"use_state", 0x10010, {}},
      {"set_state", 0x12000, GroupActionParams(71, 72)},
      {"set_switch", 0x60011, GroupActionParams(81, 82)},
      {"set_game_parameter", 0x61000, RTPCActionParams(91, 0.25f)},
      {"bypass", 0x70041, BypassActionParams(true, 0x05, exceptions)},
      {"break", 0x90010, {}},
      {"trigger", 0xA0000, {}},
      {"seek", 0xB0040, SeekActionParams(true, 50.0f, -5.0f, 5.0f, true, exceptions)},
  };
  // Each kind gives two seeds, 34 in all. For "stop" they are action-stop-plain, with zeros and no
  // block, and action-stop, with non-zero numbers and the block from the table. For a kind with an
  // empty block the two differ only in the numbers.
  for (const Kind& kind : kinds) {
    AddItem(seeds, std::string("action-") + kind.name + "-plain",
            ActionRecordItem(kID, kind.type, {31, 0, 0, 0, {}}));
    AddItem(seeds, std::string("action-") + kind.name,
            ActionRecordItem(kID, kind.type, {31, 10, 2, 30, kind.block}));
  }

  AddItem(seeds, "event-empty", EventItem(kID, {}));
  AddItem(seeds, "event-both", EventItem(kID, {41, 42}));
  // 41 comes twice in a row and once more after 42, which covers both adjacent and separated
  // repeats.
  AddItem(seeds, "event-repeated", EventItem(kID, {41, 41, 42, 41}));

  AddItem(seeds, "actor-mixer-plain", ActorMixerItem(kID, Node(false), false, {}));
  AddItem(seeds, "actor-mixer-children", ActorMixerItem(kID, Node(true), false, {31, 32}));
  // The writer's motion argument and the shape flag are switched on together, here and in
  // motion-node-owned. Change one and the other has to follow.
  AddItem(seeds, "actor-mixer-motion", ActorMixerItem(kID, Node(true), true, {32}), kHierarchyFuzzMotion);

  SndAttenuationDesc plain;
  AddItem(seeds, "attenuation-plain", AttenuationItem(kID, plain));
  SndAttenuationDesc full;
  full.cone = true;
  full.innerAngle = 90.0f;
  full.outerAngle = 360.0f;
  full.outsideVolume = -12.0f;
  full.lowPass = 40.0f;
  // Each entry is an index into curves, or the marker for no curve. Entries 0 and 1 share curve 0,
  // entry 2 takes curve 1, entry 3 has none and entry 4 takes curve 2, so the indices must stay
  // below the three curves set next.
  full.uses = {0, 0, 1, kSndNoAttenuationCurve, 2};
  full.curves = {FallingCurve(100.0f, -50.0f), FallingCurve(30.0f, 10.0f), FallingCurve(10.0f, 100.0f)};
  // The new point becomes the second one of curve 0. The curve must already hold a point, or
  // begin() + 1 would lie past its end.
  full.curves[0].points.insert(full.curves[0].points.begin() + 1, {20.0f, -6.0f, 1});
  // The first two entries differ only in their first number and their curve, while the third
  // shares no number with them.
  full.rtpc = {{1, 2, 3, FallingCurve(5.0f, 6.0f)},
               {4, 2, 3, FallingCurve(7.0f, 8.0f)},
               {5, 6, 7, FallingCurve(9.0f, 1.0f)}};
  AddItem(seeds, "attenuation-full", AttenuationItem(kID, full));

  SndFeedbackNodeDesc motion;
  // 501 appears first and third, with different devices and offsets, so the repeat is not an exact
  // copy.
  motion.sources = {Media(2, -3.0f, 501), Media(3, 0.0f, 502), Media(4, -9.0f, 501)};
  SndFeedbackSourceDesc plugin;
  // This source carries three parameter bytes and no media: its stream type and the four numbers
  // after the ID are zero.
  plugin.source = {PluginKey(3, 0, kSndPluginTypeMotionSource), 0, 503, 0, 0, 0, 0, {9, 9, 9}, {}};
  motion.sources.push_back(plugin);
  motion.loopCount = 2;
  motion.loopMax = 3;
  AddItem(seeds, "motion-node", FeedbackNodeItem(kID, motion, false));
  // The same description goes on with its four sources and loop values; only the owners and the
  // motion data are new.
  motion.node = Node(true);
  AddItem(seeds, "motion-node-owned", FeedbackNodeItem(kID, motion, true), kHierarchyFuzzMotion);
  // With no sources added, the body is the smallest motion node here, and the flag asks for the
  // second read.
  SndFeedbackNodeDesc empty;
  AddItem(seeds, "motion-node-read-again", FeedbackNodeItem(kID, empty, false), kHierarchyFuzzReadAgain);
}
