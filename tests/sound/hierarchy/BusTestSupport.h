#pragma once
// The bus tests' engine: the node tests' engine with its audio frame (transitions and
// pending actions run buffer by buffer), the hierarchy's item readers, banks written by
// the bank writer and read by the bank reader, and a lower engine that records what the
// buses tell it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HierarchyFrameSupport.h"
#include "ItemBankSupport.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/buses/ISndBusLowerEngine.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndObjectItems.h"

namespace quill::test {

class RecordingBusLowerEngine final : public ISndBusLowerEngine {
public:
  RecordingBusLowerEngine() { g_pBusLowerEngine = this; }
  ~RecordingBusLowerEngine() { g_pBusLowerEngine = nullptr; }
  RecordingBusLowerEngine(const RecordingBusLowerEngine&) = delete;
  RecordingBusLowerEngine& operator=(const RecordingBusLowerEngine&) = delete;

  void SetBusVolume(SndUniqueID id, float db) override { Add("volume " + Id(id), db); }
  void SetBusLFE(SndUniqueID id, float db) override { Add("lfe " + Id(id), db); }
  void AddBusVolume(SndUniqueID id, float delta) override { Add("add volume " + Id(id), delta); }
  void AddBusLFE(SndUniqueID id, float delta) override { Add("add lfe " + Id(id), delta); }
  void SetMasterBusVolume(float db) override { Add("master volume", db); }
  void SetMasterBusLFE(float db) override { Add("master lfe", db); }
  void AddMasterBusVolume(float delta) override { Add("add master volume", delta); }
  void AddMasterBusLFE(float delta) override { Add("add master lfe", delta); }
  void BypassBusFX(SndUniqueID id, uint32_t bits, uint32_t mask) override {
    Add("bypass " + Id(id) + " " + std::to_string(bits) + "/" + std::to_string(mask), 0.0f);
  }
  void BypassMasterBusFX(uint32_t bits, uint32_t mask) override {
    Add("bypass master " + std::to_string(bits) + "/" + std::to_string(mask), 0.0f);
  }
  void SetBusFX(SndUniqueID id, uint32_t slot, SndUniqueID fx, bool shareSet) override {
    Add("fx " + Id(id) + " " + std::to_string(slot) + " " + Id(fx) + (shareSet ? " set" : ""), 0.0f);
  }
  void SetMasterBusFX(uint32_t slot, SndUniqueID fx, bool shareSet) override {
    Add("fx master " + std::to_string(slot) + " " + Id(fx) + (shareSet ? " set" : ""), 0.0f);
  }

  struct Call {
    std::string what;
    float value;
  };
  std::vector<Call> calls;

  // The sum of the values of every call named so.
  float Sum(const std::string& what) const {
    float sum = 0.0f;
    for (const Call& call : calls) {
      if (call.what == what) {
        sum += call.value;
      }
    }
    return sum;
  }
  int Count(const std::string& what) const {
    int count = 0;
    for (const Call& call : calls) {
      count += call.what == what ? 1 : 0;
    }
    return count;
  }

private:
  static std::string Id(SndUniqueID id) { return std::to_string(id); }
  void Add(std::string what, float value) { calls.push_back({std::move(what), value}); }
};

class BusTest : public ItemBankTest<HierarchyFrameTest, 78> {
protected:
  static CSndBus* Bus(SndUniqueID id) {
    CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(id);
    if (found == nullptr) {
      return nullptr;
    }
    found->Release();
    return dynamic_cast<CSndBus*>(found);
  }
  static CSndParameterNodeBase* Node(SndUniqueID id) {
    CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(id);
    if (found != nullptr) {
      found->Release();
    }
    return static_cast<CSndParameterNodeBase*>(found);
  }

  // An actor-mixer routed to `busID`, for plays to count under the bus.
  static tools::SndBankItemDesc Mixer(uint32_t id, uint32_t busID) {
    tools::SndNodeBaseDesc node;
    node.outputBusID = busID;
    return tools::ActorMixerItem(id, node, false, {});
  }

  // A play under the node, as a sound's play counts it.
  bool Play(SndUniqueID nodeID, float priority = 50.0f) {
    uint32_t freed = 0;
    return Node(nodeID)->IncrementPlayCount(priority, nullptr, kSndCountAllRoutes, freed, false);
  }
  void End(SndUniqueID nodeID) { Node(nodeID)->DecrementPlayCount(nullptr, kSndCountAllRoutes); }

  uint32_t PoolUsedNow() const { return engine->PoolUsed(); }

  RecordingBusLowerEngine lowerEngine;
};

} // namespace quill::test
