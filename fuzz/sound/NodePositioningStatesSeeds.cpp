// Seeds of fuzz_node_positioning_states: writer-made tails taken as they come (shape
// bit 0) for each kind of positioning and state groups, alone and under the container
// with its own path, and the target's own tail laid over and cut at a few places.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/sound/NodePositioningStatesFuzzInput.h"
#include "fuzz/support/SeedSet.h"

namespace {

using namespace quill::fuzz;
using quill::tools::PathPositioning;
using quill::tools::SndNodeStateGroupDesc;
using quill::tools::SndPositioningDesc;

// Answers whether an input yields a record the node accepts, through the same
// PositioningStatesRecord and SetNodeBaseParams calls as the target. The services are static
// because they fill global managers and are meant to be built once, on the first call.
bool Reads(std::span<const uint8_t> input) {
  static PositioningStatesServices services;
  static const std::vector<uint8_t> fullTail = PositioningStatesFullTail();
  const std::vector<uint8_t> record = PositioningStatesRecord(input, fullTail);
  quill::tools::SndTestSound* const sound = quill::tools::SndTestSound::Create(kPositioningStatesSound);
  plat::ByteReader reader(record.data(), record.size());
  // An input under two bytes gives an empty record, which counts as refused without being read;
  // the sound exists either way, so its release stays outside this test.
  const bool read = !record.empty() && sound->SetNodeBaseParams(reader, false, false) == SND_Success;
  sound->Release();
  return read;
}

// The second and third points share one position, so the path has a stretch of zero length.
SndPositioningDesc Path(uint32_t mode, bool loop) {
  SndPositioningDesc desc = PathPositioning(
      mode, loop,
      {{0.0f, 0.0f, 0.0f, 0}, {3.0f, 0.0f, 3.0f, 21}, {3.0f, 0.0f, 3.0f, 60}, {-2.0f, 1.0f, 0.0f, 5}},
      {{0, 2, 1.0f, 1.0f}, {2, 0}, {1, 3, 0.0f, 4.0f}}, 30);
  desc.attenuationID = kPositioningStatesAttenuation;
  return desc;
}

// Forces the raw bit, so callers pass only the parent bit: 0 becomes 1, 2 becomes 3. Without it
// the tail's first byte would be taken as the cut.
std::vector<uint8_t> Framed(uint8_t shape, const std::vector<uint8_t>& tail) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(shape | kPositioningStatesRaw)};
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith(Reads);
  const std::vector<SndNodeStateGroupDesc> none;
  // These group and state object IDs must match what PositioningStatesServices registers.
  const std::vector<SndNodeStateGroupDesc> both = {{50, 0, {{1, 501}, {2, 502}}}, {60, 3, {{7, 503}}}};
  const struct {
    const char* name;
    SndPositioningDesc positioning;
  } kinds[] = {
      {"inherited", quill::tools::InheritedPositioning()},
      {"2d", quill::tools::TwoDPositioning(-30.0f)},
      {"game-defined", quill::tools::GameDefinedPositioning(kPositioningStatesAttenuation)},
      {"game-defined-flat", quill::tools::GameDefinedPositioning(kPositioningStatesFlatAttenuation)},
      {"path-step-sequence", Path(0, false)},
      {"path-step-random", Path(1, false)},
      {"path-continuous-sequence", Path(2, true)},
      {"path-continuous-random", Path(3, false)},
  };
  for (const auto& kind : kinds) {
    // Under the container, the inherited kind lets the target's RunPath climb to the parent's
    // path.
    for (const uint8_t shape : {uint8_t{0}, kPositioningStatesUnderParent}) {
      const std::string name = std::string(kind.name) + (shape != 0 ? "-under-parent" : "");
      seeds.Add(name, Framed(shape, PositioningStatesTail(kind.positioning, none)));
      seeds.Add(name + "-states", Framed(shape, PositioningStatesTail(kind.positioning, both)));
    }
  }
  // Over the target's own tail: no change, then cut by a few bytes.
  for (const uint8_t shape : {uint8_t{0}, kPositioningStatesUnderParent}) {
    // The cut is taken modulo a quarter of the tail plus one, so 17 holds only for tails of 68
    // bytes or more; at 67 it would wrap to 0 and cut nothing.
    for (const uint8_t cut : {uint8_t{0}, uint8_t{3}, uint8_t{17}}) {
      const std::vector<uint8_t> input = {shape, cut, 0, 0};
      const std::string name = "overlay-" + std::to_string(shape) + "-cut" + std::to_string(cut);
      // A cut comes off the curves that end the tail, leaving the record short.
      if (cut == 0) {
        seeds.Add(name, input);
      } else {
        seeds.AddRefused(name, input);
      }
    }
  }
}
