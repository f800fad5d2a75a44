#pragma once
// The input of fuzz_node_positioning_states, shared by the target and its seed writer:
//   u8   shape: bit 0 the tail as it comes (otherwise laid over the writer-made tail of
//        kFullTail and cut by the next byte), bit 1 the node under a container that has
//        a path of its own
//   as it comes: the tail right after the shape byte; overlaid: u8 cut (that many bytes,
//   modulo a quarter of the tail plus one, come off the end), then the bytes laid over
// The tail of a node-base record is its positioning part, the advanced settings, the
// state-group part and the game-parameter curves.
// The record's head (no effects, no bus, the parent, priority, properties) is fixed.
//
// The services the record reads against are set up once for the run: the pool and the
// index, the state manager with two state groups (with transition times), the states
// they map in the state table, the transition and path managers, and two attenuations:
// one with a dry-volume curve, one whose curve has no points.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/system/ByteWriter.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/hierarchy/CSndPathManager.h"
#include "sound/hierarchy/CSndTransitionManager.h"
#include "tools/sound/SndBankTestEngine.h"
#include "tools/sound/SndNodeBaseWriter.h"
#include "tools/sound/SndNodePositioningWriter.h"
#include "tools/sound/SndNodeStateGroupsWriter.h"
#include "tools/sound/SndTestNodes.h"
#include "tools/sound/SndTestSyncObjects.h"

namespace quill::fuzz {

inline constexpr uint8_t kPositioningStatesRaw = 0x01;
inline constexpr uint8_t kPositioningStatesUnderParent = 0x02;

inline constexpr SndUniqueID kPositioningStatesParent = 10;
inline constexpr SndUniqueID kPositioningStatesSound = 30;
inline constexpr uint32_t kPositioningStatesGroups[] = {50, 60};
inline constexpr SndUniqueID kPositioningStatesStateObjects[] = {501, 502, 503};
inline constexpr SndUniqueID kPositioningStatesAttenuation = 900;
inline constexpr SndUniqueID kPositioningStatesFlatAttenuation = 901; // a curve without points
inline constexpr uint32_t kPositioningStatesPanRTPC = 201;

// The head of every record: 62 bytes up to the positioning.
inline std::vector<uint8_t> PositioningStatesHead(bool underParent) {
  quill::tools::SndNodeBaseDesc desc;
  desc.parentID = underParent ? kPositioningStatesParent : 0;
  desc.volume.value = -2.0f;
  std::vector<uint8_t> whole = quill::tools::NodeBaseRecord(desc, false);
  whole.resize(2 + 8 + 4 + 48);
  return whole;
}

// The tail of a record from its positioning and state groups, with pan curves.
inline std::vector<uint8_t>
PositioningStatesTail(const quill::tools::SndPositioningDesc& positioning,
                      const std::vector<quill::tools::SndNodeStateGroupDesc>& groups) {
  plat::ByteWriter writer;
  const std::vector<uint8_t> part6 = quill::tools::PositioningPart(positioning);
  writer.Bytes(part6.data(), part6.size());
  writer.U8(0).U8(0).U16(0).U8(0).U8(0).U8(0); // advanced settings
  const std::vector<uint8_t> part8 = quill::tools::StateGroupsPart(groups);
  writer.Bytes(part8.data(), part8.size());
  quill::tools::WriteNodeCurves(
      writer, {quill::tools::LinearCurve(kPositioningStatesPanRTPC, SndParam_PanLeftRight, 1, 100.0f)});
  return writer.Take();
}

// A path of two items in both groups: the tail the overlay shape starts from.
inline std::vector<uint8_t> PositioningStatesFullTail() {
  quill::tools::SndPositioningDesc path = quill::tools::PathPositioning(
      3, true, {{0.0f, 0.0f, 0.0f, 30}, {5.0f, 1.0f, 2.0f, 0}, {9.0f, 0.0f, -4.0f, 50}},
      {{0, 2, 1.0f, 2.0f}, {1, 2, 0.5f, 0.0f}}, 40);
  path.attenuationID = kPositioningStatesAttenuation;
  return PositioningStatesTail(path, {{50, 0, {{1, 501}, {2, 502}}}, {60, 3, {{7, 503}}}});
}

// The whole record the input stands for; empty when the input is too short.
inline std::vector<uint8_t> PositioningStatesRecord(std::span<const uint8_t> input,
                                                    const std::vector<uint8_t>& fullTail) {
  if (input.size() < 2) {
    return {};
  }
  std::vector<uint8_t> record = PositioningStatesHead((input[0] & kPositioningStatesUnderParent) != 0);
  if ((input[0] & kPositioningStatesRaw) != 0) {
    record.insert(record.end(), input.begin() + 1, input.end());
    return record;
  }
  std::vector<uint8_t> tail = fullTail;
  for (size_t i = 2; i < input.size(); ++i) {
    tail[(i - 2) % tail.size()] ^= input[i];
  }
  tail.resize(tail.size() - input[1] % (tail.size() / 4 + 1));
  record.insert(record.end(), tail.begin(), tail.end());
  return record;
}

// Everything a record reads against, for the whole run.
struct PositioningStatesServices {
  PositioningStatesServices() {
    if (!engine.Ok() || transitions.Init(0) != SND_Success || paths.Init(16) != SND_Success) {
      std::abort(); // a run without the services would only find faults of its own set-up
    }
    g_pTransitionManager = &transitions;
    g_pPathManager = &paths;
    for (const uint32_t group : kPositioningStatesGroups) {
      if (engine.stateMgr->AddStateGroup(group) != SND_Success ||
          engine.stateMgr->SetDefaultTransitionTime(group, 63) != SND_Success) {
        std::abort();
      }
    }
    states[0] = quill::tools::SndTestState::Create(501, -6.0f, 0.0f, 100.0f, 0.0f);
    states[1] = quill::tools::SndTestState::Create(502, -12.0f, -3.0f, 600.0f, 40.0f);
    states[2] = quill::tools::SndTestState::Create(503, 3.0f, 1.0f, -50.0f, 10.0f);
    attenuations[0] = quill::tools::SndTestAttenuation::Create(kPositioningStatesAttenuation,
                                                               {{0.0f, 0.0f, 4}, {40.0f, -96.3f, 4}});
    attenuations[1] = quill::tools::SndTestAttenuation::Create(kPositioningStatesFlatAttenuation, {});
    parent = quill::tools::SndTestContainer::Create(kPositioningStatesParent);
    quill::tools::SndNodeBaseDesc parentDesc;
    quill::tools::SndPositioningDesc parentPath = quill::tools::PathPositioning(
        2, false, {{1.0f, 1.0f, 1.0f, 0}, {2.0f, 2.0f, 2.0f, 0}}, {{0, 2, 3.0f, 3.0f}}, 20);
    parentPath.attenuationID = kPositioningStatesFlatAttenuation;
    parentDesc.positioning = quill::tools::PositioningPart(parentPath);
    if (quill::tools::ReadNodeRecord(*parent, parentDesc) != SND_Success) {
      std::abort();
    }
    nodesAtStart = engine.index.GetTable(SndIndexTable::AudioNodes).GetCount();
  }
  ~PositioningStatesServices() {
    parent->Release();
    for (auto* attenuation : attenuations) {
      attenuation->Release();
    }
    for (auto* state : states) {
      state->Release();
    }
    g_pPathManager = nullptr;
    g_pTransitionManager = nullptr;
    paths.Term();
    transitions.Term();
  }
  PositioningStatesServices(const PositioningStatesServices&) = delete;
  PositioningStatesServices& operator=(const PositioningStatesServices&) = delete;

  quill::tools::SndBankTestEngine engine;
  CSndTransitionManager transitions;
  CSndPathManager paths;
  quill::tools::SndTestState* states[3] = {};
  quill::tools::SndTestAttenuation* attenuations[2] = {};
  quill::tools::SndTestContainer* parent = nullptr;
  uint32_t nodesAtStart = 0;
};

} // namespace quill::fuzz
