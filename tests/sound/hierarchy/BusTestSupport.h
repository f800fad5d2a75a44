#pragma once
// The bus tests' engine: the node tests' engine with its audio frame (transitions and
// pending actions run buffer by buffer), the hierarchy's item readers, banks written by
// the bank writer and read by the bank reader, and a lower engine that records what the
// buses tell it.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "HierarchyFrameSupport.h"
#include "sound/core/banks/CSndBankLoader.h"
#include "sound/core/banks/CSndBankObjectList.h"
#include "sound/core/banks/CSndBankReader.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/buses/ISndBusLowerEngine.h"
#include "sound/hierarchy/items/SndHierarchyItemReaders.h"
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

class BusTest : public HierarchyFrameTest {
protected:
  void SetUp() override {
    HierarchyFrameTest::SetUp();
    tools::SndTestNodeReaders::Register();
    SndHierarchyItemReaders::Register();
    ASSERT_EQ(m_reader.Init(), SND_Success);
  }
  void TearDown() override {
    for (CSndBankObjectList& objects : m_kept) {
      objects.ReleaseAll();
    }
    m_kept.clear();
    // Pending duck releases hold nothing of the buses; they go with the frame.
    m_reader.Term();
    SndHierarchyItemReaders::Unregister();
    tools::SndTestNodeReaders::Unregister();
    g_SndOutputTiming = SndOutputTiming{};
    HierarchyFrameTest::TearDown();
  }

  SNDRESULT Load(const std::vector<tools::SndBankItemDesc>& items, CSndBankObjectList& objects,
                 uint32_t feedbackFlag = 0) {
    tools::SndBankWriter writer;
    tools::SndBankHeaderDesc header;
    header.bankID = 78;
    header.feedback = feedbackFlag;
    writer.Header(header);
    writer.Hierarchy(items);
    const std::vector<uint8_t> bank = writer.Bytes();
    EXPECT_EQ(m_reader.SetMemory(bank.data(), static_cast<uint32_t>(bank.size())), SND_Success);
    const SNDRESULT result = m_loader.ReadBank(m_reader, SndBankLoadKind::Load, objects, nullptr);
    m_reader.CloseFile();
    return result;
  }
  SNDRESULT LoadKept(const std::vector<tools::SndBankItemDesc>& items, uint32_t feedbackFlag = 0) {
    return Load(items, m_kept.emplace_back(), feedbackFlag);
  }
  // The bank loaded last lets its objects go.
  void UnloadLast() {
    m_kept.back().ReleaseAll();
    m_kept.pop_back();
  }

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

private:
  CSndBankReader m_reader{256};
  CSndBankLoader m_loader;
  std::deque<CSndBankObjectList> m_kept;
};

} // namespace quill::test
