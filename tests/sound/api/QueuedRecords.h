#pragma once
// The records waiting in the audio manager's queue, copied out as they lie there. Tests
// that look at them stop the audio thread first, so that nothing drains them.

#include <cstdint>
#include <cstring>
#include <vector>

#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/SndQueuedMsg.h"

namespace quill::test {

struct QueuedRecord {
  std::vector<uint8_t> bytes;

  SndMsgType Type() const { return As<SndQueuedMsg>().type; }
  uint32_t Size() const { return As<SndQueuedMsg>().size; }
  template <class Msg> Msg As() const {
    Msg msg{};
    std::memcpy(static_cast<void*>(&msg), bytes.data(),
                bytes.size() < sizeof msg ? bytes.size() : sizeof msg);
    return msg;
  }
};

inline std::vector<QueuedRecord> QueuedRecords() {
  class Collector final : public ISndMsgHandler {
  public:
    void HandleMsg(const SndQueuedMsg& record) override {
      const auto* const bytes = reinterpret_cast<const uint8_t*>(&record);
      records.push_back(QueuedRecord{std::vector<uint8_t>(bytes, bytes + record.size)});
    }
    std::vector<QueuedRecord> records;
  };
  Collector collector;
  if (g_pAudioMgr != nullptr) {
    g_pAudioMgr->GetQueue().ForEachQueued(collector);
  }
  return collector.records;
}

} // namespace quill::test
