// Seeds of fuzz_syncs: dialogue events from the tools' writer with trees of every depth
// the target resolves, each keyed so that the arguments the target takes from the body
// meet both an exact and a default branch at every level, in both resolution modes and
// with a probability below 100, and with each node's children listed keyed child first;
// and environment curves with every interpolation shape,
// every scaling, single points, disabled and missing curves.
#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/sound/SyncsFuzzInput.h"
#include "fuzz/support/SeedSet.h"
#include "platform/system/ByteReader.h"
#include "sound/core/syncs/CSndDialogueEvent.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "tools/sound/SndDialogueEventWriter.h"
#include "tools/sound/SndEnvironmentCurvesWriter.h"

namespace {

using quill::tools::InnerNode;
using quill::tools::SndCurvePointDesc;
using quill::tools::SndDecisionNode;
using quill::tools::SndEnvCurveDesc;

constexpr uint32_t kEventId = 5;
const std::vector<uint32_t> kGroups = {0x1001, 0x2002, 0x3003, 0x4004};

// The arguments the target resolves with: the low halves of the body's first words.
uint32_t Argument(uint32_t level, uint32_t depth) {
  const uint32_t words[] = {kEventId, depth, kGroups[0], kGroups[1]};
  return words[level] & 0xFFFF;
}

// A full binary tree, level by level: every inner node has a default child (key 0)
// and one keyed by the argument of its level; the leaves name distinct audio nodes.
std::vector<SndDecisionNode> LadderTree(uint32_t depth) {
  std::vector<SndDecisionNode> tree = {{0, 0}};
  uint32_t levelBegin = 0;
  for (uint32_t level = 0; level < depth; ++level) {
    const auto levelEnd = static_cast<uint32_t>(tree.size());
    for (uint32_t i = levelBegin; i < levelEnd; ++i) {
      const auto first = static_cast<uint32_t>(tree.size());
      tree[i].payload = InnerNode(first, 2);
      tree.push_back({0, 0, static_cast<uint16_t>(10 + i), 100});
      tree.push_back({Argument(level, depth), 0, static_cast<uint16_t>(40 + i), 100});
    }
    levelBegin = levelEnd;
  }
  for (uint32_t i = levelBegin; i < tree.size(); ++i) {
    tree[i].payload = 1000 + i;
  }
  return tree;
}

// The same tree with each node's two children listed the other way round, the default
// last, as a bank made elsewhere may list them.
std::vector<SndDecisionNode> ReversedLadderTree(uint32_t depth) {
  std::vector<SndDecisionNode> tree = LadderTree(depth);
  for (uint32_t i = 1; i + 1 < tree.size(); i += 2) {
    std::swap(tree[i], tree[i + 1]);
  }
  return tree;
}

std::array<SndEnvCurveDesc, 4> Curves(uint32_t firstShape, uint8_t scaling) {
  std::array<SndEnvCurveDesc, 4> curves;
  for (uint32_t c = 0; c < curves.size(); ++c) {
    curves[c].enabled = true;
    curves[c].scaling = scaling;
    for (uint32_t p = 0; p < 4; ++p) {
      const float x = 33.0f * static_cast<float>(p);
      curves[c].points.push_back(
          {x, scaling == 3 ? 20000.0f - 6000.0f * p : -8.0f * p, (firstShape + c + p) % 10});
    }
  }
  return curves;
}

// The body loads in the reader the first byte chooses.
bool Loads(std::span<const uint8_t> input) {
  static quill::fuzz::SyncsFuzzServices services;
  const std::span<const uint8_t> body = input.subspan(1);
  if (quill::fuzz::SyncsFuzzIsDialogueEvent(input[0])) {
    CSndDialogueEvent* const event = CSndDialogueEvent::Create(1);
    const bool loaded =
        event->SetInitialValues(body.data(), static_cast<uint32_t>(body.size())) == SND_Success;
    event->Release();
    return loaded;
  }
  CSndEnvironmentsMgr environments;
  environments.Init();
  plat::ByteReader reader(body.data(), body.size());
  return environments.ReadCurves(reader) == SND_Success;
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith(Loads);
  for (uint32_t depth = 1; depth <= kSyncsFuzzMaxArguments; ++depth) {
    const std::vector<uint32_t> groups(kGroups.begin(), kGroups.begin() + depth);
    const uint8_t reader[] = {SyncsFuzzDialogueEvent(depth)};
    const std::string name = "dialogue-depth" + std::to_string(depth);
    seeds.Add(name, reader,
              quill::tools::WriteDialogueEventBody(kEventId, groups, 100, 0, LadderTree(depth)));
    seeds.Add(name + "-weighted", reader,
              quill::tools::WriteDialogueEventBody(kEventId, groups, 100, 1, LadderTree(depth)));
    seeds.Add(name + "-probability50", reader,
              quill::tools::WriteDialogueEventBody(kEventId, groups, 50, depth % 2, LadderTree(depth)));
    seeds.Add(
        name + "-reversed", reader,
        quill::tools::WriteDialogueEventBody(kEventId, groups, 100, depth % 2, ReversedLadderTree(depth)));
  }

  const uint8_t curves[] = {kSyncsFuzzEnvironmentCurves};
  uint32_t shape = 0;
  for (const uint8_t scaling : {0, 2, 3, 4}) {
    seeds.Add("curves-scaling" + std::to_string(scaling), curves,
              quill::tools::WriteEnvironmentCurves(Curves(shape, scaling)));
    shape += 3;
  }
  std::array<SndEnvCurveDesc, 4> sparse = Curves(4, 0);
  sparse[0].points.resize(1);
  sparse[1].enabled = false;
  sparse[2].points.clear();
  sparse[3].points = {{100.0f, -1.0f, 9}, {0.0f, 0.0f, 4}}; // out of order
  seeds.Add("curves-sparse", curves, quill::tools::WriteEnvironmentCurves(sparse));
}
